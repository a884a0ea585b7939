# Included by the top CMakeLists.txt (include(CPack) belongs to the top level).
# The Debian package: `cpack -G DEB` in a build folder (or the `package` workflow preset).
# Its dependencies are computed from the programs' shared libraries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_CONTACT "Quillmere developers <quillmere@quillmere.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "e-mail address list cleaner (window mirevant and command line quillmere)")
set(CPACK_PACKAGE_DESCRIPTION
    "Cleans lists of e-mail addresses, one address a line: format screen, correction, common-domain\n"
    "screen, domain split, cleaning without damage, duplicates, suppression lists, extraction and domain statistics, in the\n"
    "window program mirevant (Chinese user interface) and the command-line program quillmere.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Data rather than a library, so dpkg-shlibdeps cannot see it: the cleaning pass checks
# suffixes against the system's Public Suffix List (libpsl's own copy is older).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "publicsuffix")
# Not needed to run, but Qt's own texts in Chinese and a Song-style CJK face make the window
# look as designed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
include(CPack)
