# The two personalities: every library, test and program is built once as
# the 32-bit personality (suffix 32) and, unless BUILD_WIN16 is off, once as
# the 16-bit one (suffix 16, compiled with WIN16 defined).
set(PERSONALITIES 32)
if(BUILD_WIN16)
  list(APPEND PERSONALITIES 16)
endif()

function(_personality_setup target p)
  if(p STREQUAL "16")
    target_compile_definitions(${target} PUBLIC WIN16=1)
  endif()
endfunction()

# dual_library(name SOURCES ... [DEPS lib ...] [EXTERNAL target ...]
#              [INCLUDE dir ...] [DEFINES def ...])
# DEPS are our own dual libraries (named without suffix); EXTERNAL are
# ordinary targets linked into both personalities.
function(dual_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;EXTERNAL;INCLUDE;DEFINES;PRIVATE_EXTERNAL" ${ARGN})
  foreach(p ${PERSONALITIES})
    add_library(${name}${p} STATIC ${A_SOURCES})
    _personality_setup(${name}${p} ${p})
    if(A_INCLUDE)
      target_include_directories(${name}${p} PUBLIC ${A_INCLUDE})
    endif()
    foreach(d ${A_DEPS})
      target_link_libraries(${name}${p} PUBLIC ${d}${p})
    endforeach()
    if(A_EXTERNAL)
      target_link_libraries(${name}${p} PUBLIC ${A_EXTERNAL})
    endif()
    if(A_PRIVATE_EXTERNAL)
      target_link_libraries(${name}${p} PRIVATE ${A_PRIVATE_EXTERNAL})
    endif()
    if(A_DEFINES)
      target_compile_definitions(${name}${p} PUBLIC ${A_DEFINES})
    endif()
  endforeach()
endfunction()

# dual_test(name SOURCES ... [DEPS ...] [EXTERNAL ...] [LABELS ...]
#           [ENVIRONMENT VAR=value ...] [TIMEOUT seconds])
# One GoogleTest executable per personality; every test case is registered
# with CTest under the prefix "win32." or "win16.".
function(dual_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;EXTERNAL;LABELS;ENVIRONMENT;DEFINES" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  foreach(p ${PERSONALITIES})
    add_executable(${name}${p} ${A_SOURCES})
    _personality_setup(${name}${p} ${p})
    foreach(d ${A_DEPS})
      target_link_libraries(${name}${p} PRIVATE ${d}${p})
    endforeach()
    # Tests drive the layer from the inside (its reactor, window table and
    # seams), so they see its internal headers; the modules they test do not.
    # Every test has the shared test support (tests/support) and, in the
    # sanitizer build, its leak-checker suppressions.
    target_sources(${name}${p} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/lsan.cpp)
    target_link_libraries(${name}${p} PRIVATE ${A_EXTERNAL} platform_internal test_support${p}
      GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}${p} PRIVATE
      TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TEST_BINARY_DIR="${PROJECT_BINARY_DIR}" ${A_DEFINES})
    # gtest_discover_tests hands every property value on as one word, so
    # a list cannot go through it: the tests' environment is set by running
    # them (and their discovery) under `cmake -E env`, and each test gets
    # one label, its area (the personality is the name's prefix).
    set_target_properties(${name}${p} PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;${A_ENVIRONMENT}")
    # No test of ours skips itself; a failed set-up (a server that did not
    # start) makes gtest print its skipped tests, and must count as failure.
    set(props TIMEOUT ${A_TIMEOUT} SKIP_REGULAR_EXPRESSION "@@never skipped@@")
    if(A_LABELS)
      list(GET A_LABELS 0 label)
      list(APPEND props LABELS ${label})
    endif()
    gtest_discover_tests(${name}${p}
      TEST_PREFIX "win${p}."
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
    # The whole program once as well, all its cases in one process, as a
    # developer runs it: a case that depends on another's leftovers, or
    # spoils the process for the next, fails here and not case by case.
    # Label "whole"; scripts/test runs these in a step of their own.
    add_test(NAME win${p}.${name}.whole COMMAND ${name}${p})
    set_tests_properties(win${p}.${name}.whole PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS whole)
  endforeach()
endfunction()

# dual_executable(name32 name16 SOURCES ... [DEPS ...] [EXTERNAL ...])
function(dual_executable name32 name16)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;EXTERNAL;DEFINES" ${ARGN})
  foreach(p ${PERSONALITIES})
    if(p STREQUAL "16")
      set(exe ${name16})
    else()
      set(exe ${name32})
    endif()
    add_executable(${exe} ${A_SOURCES})
    _personality_setup(${exe} ${p})
    foreach(d ${A_DEPS})
      target_link_libraries(${exe} PRIVATE ${d}${p})
    endforeach()
    if(A_EXTERNAL)
      target_link_libraries(${exe} PRIVATE ${A_EXTERNAL})
    endif()
    if(A_DEFINES)
      target_compile_definitions(${exe} PRIVATE ${A_DEFINES})
    endif()
  endforeach()
endfunction()

# program_executables(name32 name16 library script.rc): a program's two
# builds, its library and the layer's entry, with its resources and the
# Winsock error texts that its failure boxes show.
function(program_executables name32 name16 lib script)
  dual_executable(${name32} ${name16}
    SOURCES ${PROJECT_SOURCE_DIR}/common/wscassert.h
    DEPS platform_winmain ${lib})
  foreach(p ${PERSONALITIES})
    if(p STREQUAL "16")
      set(exe ${name16})
    else()
      set(exe ${name32})
    endif()
    set_target_properties(${exe} PROPERTIES LINKER_LANGUAGE CXX)
    add_resources(${exe} ${script} INCLUDE ${PROJECT_SOURCE_DIR}/common)
    add_resources(${exe} ${PROJECT_SOURCE_DIR}/common/wsaerror.rc)
  endforeach()
endfunction()
