# Tests run against a staged root (QEL_ROOT): the "stage" fixture installs the whole build into it
# before any test, so programs start each other from their real places.
include(CTest)
# The tests' temporary folders. Tests that run a program as another user need them where that
# user can reach them, which a build folder inside a private home is not (scripts/test puts
# them beside the staged root, outside the clone).
set(QEL_TEST_TMP "${CMAKE_BINARY_DIR}/testtmp" CACHE PATH "Folder of the tests' temporary files")
set(QEL_TESTS_ENABLED OFF)
if(BUILD_TESTING AND NOT QEL_ROOT STREQUAL "")
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(QEL_TESTS_ENABLED ON)
  add_test(NAME stage_install COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${QEL_ROOT}
           ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
  set_tests_properties(stage_install PROPERTIES FIXTURES_SETUP stage)
elseif(BUILD_TESTING)
  message(STATUS "QEL_ROOT is empty: tests are not built (they never touch the real system)")
endif()

# qel_add_gtest(NAME SOURCES... [LIBS ...] [GUI [LOOK tools|shell|none]] [LAUNCHER command...])
# GUI tests get a main that initialises GTK and GDK threads and holds the GDK lock while tests run.
# Before GTK starts it loads the look the programs under test ship with, so what fits in a test
# fits on the screen: LOOK tools (the default) the tool windows' desktop theme and the Blue gtkrc,
# LOOK shell the Blue gtkrc alone, as the shell parses it; LOOK none for tests of the look itself.
# LAUNCHER runs each test case through a command (env VAR=... for a preloaded wrapper, so that it
# applies to these tests only).
# One ctest entry per test case, listed when ctest runs (inside the private desktop).
function(qel_add_gtest name)
  if(NOT QEL_TESTS_ENABLED)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "LOOK" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  if(T_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
  endif()
  if(T_GUI)
    if(NOT T_LOOK)
      set(T_LOOK tools)
    endif()
    target_link_libraries(${name} PRIVATE qel_test_support_gui qel_test_look_${T_LOOK})
  else()
    target_link_libraries(${name} PRIVATE qel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES FIXTURES_REQUIRED stage TIMEOUT 120)
endfunction()
