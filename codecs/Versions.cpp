#include "codecs/Versions.h"

#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace velmaro {

namespace {

#define VELMARO_TEXT(x) #x
#define VELMARO_EXPANDED(x) VELMARO_TEXT(x)

}  // namespace

std::string PictureLibraryVersions() {
  std::string jpeg = "libjpeg";
#ifdef LIBJPEG_TURBO_VERSION
  jpeg = "libjpeg-turbo " VELMARO_EXPANDED(LIBJPEG_TURBO_VERSION) " (libjpeg " +
         std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10) + ")";
#endif
  return jpeg + "\nlibpng " + png_get_libpng_ver(nullptr) + "\n";
}

}  // namespace velmaro
