# The Windows window (the mingw-window preset): the MinGW-w64 cross-build of
# mingw-w64-x86_64.cmake, with the Qt and the cleaning pass's libraries that
# scripts/build_mingw_qt.sh cross-built into its cache folder, which QUILLMERE_MINGW_QT names
# (in the environment or the cache). The host's own Qt of the same version supplies moc, rcc and
# uic. Our programs stay linked statically; the Qt DLLs need MinGW's runtime DLLs beside them.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

if(NOT QUILLMERE_MINGW_QT)
    set(QUILLMERE_MINGW_QT "$ENV{QUILLMERE_MINGW_QT}")
endif()
if(NOT QUILLMERE_MINGW_QT OR NOT EXISTS "${QUILLMERE_MINGW_QT}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Qt for MinGW-w64 in '${QUILLMERE_MINGW_QT}': run scripts/build_mingw_qt.sh and pass "
                        "the folder it prints as QUILLMERE_MINGW_QT (scripts/test.sh mingw-window does both)")
endif()
# The checks of the configure step (try_compile) read this file again, without the cache.
set(ENV{QUILLMERE_MINGW_QT} "${QUILLMERE_MINGW_QT}")

list(APPEND CMAKE_FIND_ROOT_PATH "${QUILLMERE_MINGW_QT}")
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# The .pc files of libpsl and libidn2 there, and none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLMERE_MINGW_QT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
