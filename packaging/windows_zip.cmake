# Included by the top CMakeLists.txt for the Windows window (the mingw-window preset): the
# portable folder, as the program has always been used (unzipped anywhere and double-clicked;
# the settings files are made beside the programs), and its ZIP (`cpack` in the build folder):
#   mirevant.exe, quillmere.exe
#   the DLLs they need: Qt's (kept as DLLs, as its licence asks of a program that does not
#     ship its sources), the cleaning pass's (libpsl, libidn2, libunistring) and MinGW's runtime
#   platforms/qwindows.dll, styles/qwindowsvistastyle.dll (Qt's plugins)
#   translations/qtbase_zh_CN.qm (Qt's own texts in Chinese) and qt.conf, which points Qt there
set(qt_plugins ${QUILLMERE_MINGW_QT}/plugins)
install(FILES ${qt_plugins}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_plugins}/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${QUILLMERE_MINGW_QT}/translations/qtbase_zh_CN.qm DESTINATION translations)
# Without it, Qt looks for its translations beside the folder above the one of Qt6Core.dll.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/qt.conf CONTENT "[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION .)

# The DLLs the programs and plugins need (packaging/windows_dlls.cmake), from Qt's folder and
# MinGW's.
find_program(QUILLMERE_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
install(CODE "
    set(FILES \"$<TARGET_FILE:mirevant>\" \"$<TARGET_FILE:quillmere>\" \"${qt_plugins}/platforms/qwindows.dll\"
              \"${qt_plugins}/styles/qwindowsvistastyle.dll\")
    set(FOLDERS \"${QUILLMERE_MINGW_QT}/bin;${QUILLMERE_MINGW_RUNTIME_DIRS}\")
    set(OBJDUMP \"${QUILLMERE_MINGW_OBJDUMP}\")
    set(STRIP \"${CMAKE_STRIP}\")
    set(DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/windows_dlls.cmake\")
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mirevant)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_FILE_NAME "mirevant-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
