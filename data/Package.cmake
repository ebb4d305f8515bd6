# The Debian package, made by `cpack -G DEB` in a build configured for /usr (scripts/package.sh does both).
set(CPACK_PACKAGE_NAME velmaro)
set(CPACK_PACKAGE_VENDOR "Velmaro developers")
# The maintainer is the project's role address, kept in one file for both packages.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/maintainer CPACK_PACKAGE_CONTACT LIMIT_COUNT 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures into nonogram grids and back")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velmaro_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; this is the long description, one paragraph per empty line.
set(CPACK_PACKAGE_DESCRIPTION
  "Velmaro turns a picture into its matrix: a text of 0 and 1, one line per
pixel row, 1 for a dark pixel, which is the solution grid of a nonogram.
It decodes a matrix back into a black-and-white picture, converts pictures
to black and white at an adjustable threshold, shrinks or enlarges them,
and opens and saves BMP and JPEG pictures and matrix text files.

The command line companion velmaro-cli does the same conversions in
batches and checks whether a matrix makes a good puzzle.")
# The libraries come from the binaries themselves; what they load at run time is named here: Qt's X11
# platform plugin, Qt's WebP and TIFF readers, and a font with Cyrillic letters for the window's texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libexpat1, qt6-qpa-plugins, qt6-image-formats-plugins, fonts-liberation2 | fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
