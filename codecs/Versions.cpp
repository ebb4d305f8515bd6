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
  // The version built against, as for libtiff: asking libpng would load it in the command line.
  return jpeg + "\nlibpng " PNG_LIBPNG_VER_STRING "\n";
}

}  // namespace velmaro
