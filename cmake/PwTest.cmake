# pw_add_qtest(NAME SOURCES a.cpp b.cpp LIBS pw_store ...)
# One Qt Test executable registered with CTest, run offscreen with an isolated settings store.
function(pw_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE pw_testsupport ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PW_INIDATA=${CMAKE_BINARY_DIR}/bin/inidata.db"
    TIMEOUT 600)
endfunction()
