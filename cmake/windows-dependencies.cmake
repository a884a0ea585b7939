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
