#pragma once
// What --version of both programs prints below their own name and version.
#include <string>

namespace velmaro {

// One line per picture library both programs have: libjpeg-turbo (with the libjpeg interface it gives),
// libpng, each the version built against. The command line adds libtiff (writers/PictureWriters.h).
std::string PictureLibraryVersions();

inline constexpr const char* kLicenceLine =
    "Licence: MIT (Expat), with no warranty; the copyright file names the licences of its parts.";

}  // namespace velmaro
