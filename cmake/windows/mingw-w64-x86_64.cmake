# Cross-building for Windows on x86-64 with Debian's mingw-w64 (the POSIX
# thread model, which the C++ library's threads and std::filesystem need):
#   cmake -S . -B build-windows --toolchain cmake/windows/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
