#include "codecs/Versions.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace velmaro {

namespace {

#define VELMARO_TEXT(x) #x
#define VELMARO_EXPANDED(x) VELMARO_TEXT(x)

}  // namespace

std::string PictureLibraryVersions() {
  // libtiff's text starts "LIBTIFF, Version 4.5.0" and goes on with its copyright.
  std::string tiff = TIFFGetVersion();
  tiff = tiff.substr(0, tiff.find('\n'));
  if (const std::size_t at = tiff.find("Version "); at != std::string::npos) tiff = tiff.substr(at + 8);
  std::string jpeg = "libjpeg";
#ifdef LIBJPEG_TURBO_VERSION
  jpeg = "libjpeg-turbo " VELMARO_EXPANDED(LIBJPEG_TURBO_VERSION) " (libjpeg " +
         std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10) + ")";
#endif
  return jpeg + "\nlibpng " + png_get_libpng_ver(nullptr) + "\nlibtiff " + tiff + "\n";
}

}  // namespace velmaro
