# The Windows build: the class library, the frames' shared unit and the two
# programs compiled against the real Windows headers, with the layer's
# extensions (platform/ext) implemented over Win32 in platform/win32.
# Statically linked: the programs need no DLL beyond the system's.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
  # localtime_r and gmtime_r, standard C since C23, from the C library's header
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
add_link_options(-static $<$<CONFIG:Release>:-s>)

add_library(platform_ext INTERFACE)
target_include_directories(platform_ext INTERFACE ${PROJECT_SOURCE_DIR}/platform/ext)

file(GLOB WIN32_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/*.cpp)
add_library(platform_win32 STATIC ${WIN32_SOURCES} ${PROJECT_SOURCE_DIR}/platform/core/textfile.cpp)
target_link_libraries(platform_win32 PUBLIC platform_ext ws2_32 advapi32 shell32 comdlg32 gdi32 user32)

file(GLOB COMMON_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/common/*.cpp)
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
