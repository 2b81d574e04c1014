# qel_add_program(Program CORE core_lib SOURCES classes... MAIN main.cc [INCLUDES dirs...]
#                 [LIBS libs...])
# A program's classes go into a static library that its thin main and its tests link; the
# program installs into the suite's program folder, and its tests/ join when tests are on.
function(qel_add_program program)
  cmake_parse_arguments(P "" "CORE;MAIN" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${P_CORE} STATIC ${P_SOURCES})
  if(NOT P_INCLUDES)
    set(P_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${P_CORE} PUBLIC ${P_INCLUDES})
  target_link_libraries(${P_CORE} PUBLIC qel_frame ${P_LIBS})

  add_executable(${program} ${P_MAIN})
  target_link_libraries(${program} PRIVATE ${P_CORE})
  install(TARGETS ${program} RUNTIME DESTINATION ${QEL_BIN_DIR})

  if(QEL_TESTS_ENABLED AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()
