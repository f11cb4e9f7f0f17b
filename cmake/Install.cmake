# What `cmake --install` puts where (GNUInstallDirs; DESTDIR is honoured by
# cmake itself): the executables in a folder of their own under libexec,
# since they are started through their launchers in bin, and the desktop's
# files under share.
include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The icon theme's usual sizes of an application icon.
set(APP_ICON_SIZES 16 22 24 32 48 64 128 256)

# install_program(NAME name EXECUTABLE target [LAUNCHER name] [DATA folder]
#                 [ARGUMENTS text])
# Installs target under libexec/<folder> and a launcher <name> that starts it
# in the user's data folder <folder>; a copy of the launcher in the build
# tree's bin/ starts the built program the same way. ARGUMENTS says what the
# program takes on its command line besides the launcher's options ("" for
# nothing; "mailto" for one mailto: address; "news" for --newsrc FILE and
# one news: or nntp: link).
function(install_program)
  cmake_parse_arguments(A "" "NAME;EXECUTABLE;LAUNCHER;DATA;ARGUMENTS" "" ${ARGN})
  if(NOT A_LAUNCHER)
    set(A_LAUNCHER ${A_NAME})
  endif()
  if(NOT A_DATA)
    set(A_DATA ${A_NAME})
  endif()
  install(TARGETS ${A_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${A_DATA})

  set(LAUNCHER_NAME ${A_LAUNCHER})
  set(LAUNCHER_DATA ${A_DATA})
  set(LAUNCHER_ARGUMENTS "${A_ARGUMENTS}")
  # Installed, the launcher finds the program from where it lies itself, so
  # that a tree installed under DESTDIR or moved whole runs as it is.
  file(RELATIVE_PATH rel ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${A_DATA}/${A_EXECUTABLE})
  set(LAUNCHER_PROGRAM "\$here/${rel}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.in
    ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER} @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(LAUNCHER_PROGRAM "$<TARGET_FILE:${A_EXECUTABLE}>")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.in
    ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER}.build @ONLY)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/bin/${A_LAUNCHER}
    INPUT ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER}.build
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # Another launcher of the same program shares its manual page through a
  # link beside it (a ".so" request would resolve only inside a manual
  # tree, so `man -l` of the page would fail); the link is installed as a
  # link.
  if(NOT A_LAUNCHER STREQUAL A_NAME)
    file(REMOVE ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER}.1)
    file(CREATE_LINK ${A_NAME}.1 ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER}.1 SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/launchers/${A_LAUNCHER}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

# install_desktop_files(NAME name ICON_SCRIPT script)
# The desktop entry <name>.desktop, the AppStream metadata
# <name>.metainfo.xml and the manual page <name>.1 from the calling folder,
# and the program's icon drawn at the theme's sizes by ICON_SCRIPT
# (`ICON_SCRIPT --size N FILE`).
function(install_desktop_files)
  cmake_parse_arguments(A "" "NAME;ICON_SCRIPT" "" ${ARGN})
  # The programs that are installed whole, for the install test.
  set_property(GLOBAL APPEND PROPERTY INSTALLED_PROGRAMS ${A_NAME})
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  install(FILES ${src}/${A_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${src}/${A_NAME}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${src}/${A_NAME}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(icons)
  foreach(size ${APP_ICON_SIZES})
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${A_NAME}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
      COMMAND ${Python3_EXECUTABLE} ${A_ICON_SCRIPT} --size ${size} ${png}
      DEPENDS ${A_ICON_SCRIPT}
      VERBATIM)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND icons ${png})
  endforeach()
  add_custom_target(${A_NAME}_icons ALL DEPENDS ${icons})
endfunction()
