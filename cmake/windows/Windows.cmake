# The Windows build: the class library, the frames' shared unit and the two
# programs compiled against the real Windows headers, with the layer's
# extensions (platform/ext) implemented over Win32 in platform/win32.
# Statically linked: the programs need no DLL beyond the system's.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
  # localtime_r and gmtime_r, standard C since C23, from the C library's header
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
add_link_options(-static $<$<CONFIG:Release>:-s>)
# -O2, as the Linux build has it: at -O3 this compiler warns falsely of
# overlapping copies inside std::string's operator+ (-Wrestrict).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

add_library(platform_ext INTERFACE)
target_include_directories(platform_ext INTERFACE ${PROJECT_SOURCE_DIR}/platform/ext)

file(GLOB WIN32_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/*.cpp)
add_library(platform_win32 STATIC ${WIN32_SOURCES} ${PROJECT_SOURCE_DIR}/platform/core/textfile.cpp)
target_link_libraries(platform_win32 PUBLIC platform_ext ws2_32 bcrypt advapi32 shell32 ole32 comdlg32 gdi32 user32)

file(GLOB COMMON_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/common/*.cpp)
# No libxml2 for this target: HTML is read by htmlplain.cpp instead.
list(FILTER COMMON_SOURCES EXCLUDE REGEX "/htmltext\\.cpp$")
add_library(common STATIC ${COMMON_SOURCES})
target_include_directories(common PUBLIC ${PROJECT_SOURCE_DIR}/common)
target_link_libraries(common PUBLIC platform_win32)

file(GLOB FRAME_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frame/*.cpp)
add_library(frame STATIC ${FRAME_SOURCES})
target_include_directories(frame PUBLIC ${PROJECT_SOURCE_DIR}/frame)
target_link_libraries(frame PUBLIC common)

# One program: its sources and resource script (with the Winsock error
# texts) into NAME.exe.
function(windows_program name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  add_executable(${name} WIN32 ${sources} ${PROJECT_SOURCE_DIR}/${dir}/${dir}.rc)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/${dir})
  target_link_libraries(${name} PRIVATE frame)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/${dir}/${dir}.rc APPEND PROPERTY INCLUDE_DIRECTORIES
    ${PROJECT_SOURCE_DIR}/common ${PROJECT_SOURCE_DIR}/${dir})
endfunction()
windows_program(Penwick32 penwick)
windows_program(Talebin32 talebin)

# The driver of the programs' smoke tests under Wine (tests/windows).
add_executable(winsmoke ${PROJECT_SOURCE_DIR}/tests/windows/winsmoke.cpp)
target_link_libraries(winsmoke PRIVATE frame)

# The class library's tests that need no Linux, run under Wine: GoogleTest
# from Debian's sources, built for the target.
if(EXISTS /usr/src/googletest/googletest/CMakeLists.txt)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(winsupport STATIC ${PROJECT_SOURCE_DIR}/tests/support/files.cpp)
  target_include_directories(winsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
  set(t ${PROJECT_SOURCE_DIR}/tests/common)
  add_executable(codecs_test ${t}/codecs/base64_test.cpp ${t}/codecs/qp_test.cpp)
  add_executable(formats_test ${t}/formats/rfc822_test.cpp ${t}/formats/parsdate_test.cpp
    ${t}/formats/cfilemap_test.cpp ${t}/formats/cmime_test.cpp ${t}/formats/charset_test.cpp
    ${t}/formats/mailaddr_test.cpp)
  target_compile_definitions(formats_test PRIVATE PYTHON3="python3")
  add_compile_definitions(TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  foreach(exe codecs_test formats_test)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/penwick)
    target_link_libraries(${exe} PRIVATE common winsupport gtest_main)
  endforeach()
endif()
