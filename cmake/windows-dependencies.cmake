# What a cross-build for Windows takes from the Debian host instead of Windows packages:
# CLI11, which is headers only, and GoogleTest, built from the sources Debian ships. The
# host's include folder itself cannot be searched (its C library headers are Linux's), so
# CLI11's headers are copied into the build folder.
find_path(QUILLMERE_HOST_CLI11 CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${QUILLMERE_HOST_CLI11}/CLI DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${CMAKE_BINARY_DIR}/host-headers)

if(QUILLMERE_BUILD_TESTS)
    set(QUILLMERE_HOST_GOOGLETEST /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Its CMakeLists.txt makes GTest::gtest and GTest::gtest_main, as find_package(GTest) would.
    add_subdirectory(${QUILLMERE_HOST_GOOGLETEST} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# With the Qt of scripts/build_mingw_qt.sh (the mingw-window preset), the programs under Wine
# find its DLLs, those of the cleaning pass and MinGW's runtime DLLs, which the Qt DLLs need,
# through WINEPATH; the portable folder holds them beside the programs instead.
if(QUILLMERE_MINGW_QT)
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime} OUTPUT_VARIABLE found
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "MinGW-w64's ${runtime} is not where its compiler says (${found})")
        endif()
        get_filename_component(folder "${found}" DIRECTORY)
        list(APPEND QUILLMERE_MINGW_RUNTIME_DIRS "${folder}")
        list(APPEND QUILLMERE_MINGW_RUNTIME_DLLS "${found}")
    endforeach()
    list(REMOVE_DUPLICATES QUILLMERE_MINGW_RUNTIME_DIRS)
    set(wine_path "Z:${QUILLMERE_MINGW_QT}/bin")
    foreach(folder IN LISTS QUILLMERE_MINGW_RUNTIME_DIRS)
        string(APPEND wine_path ";Z:${folder}")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-with-qt CONTENT "#!/bin/sh\nWINEPATH='${wine_path}' exec '${QUILLMERE_WINE}' \"$@\"\n")
    file(CHMOD ${CMAKE_BINARY_DIR}/wine-with-qt PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-with-qt)
endif()
