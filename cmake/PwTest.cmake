# pw_add_qtest(NAME SOURCES a.cpp b.cpp LIBS pw_store ...)
# One Qt Test executable registered with CTest, run offscreen with an isolated settings store.
function(pw_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE pw_testsupport ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  # PW_FATAL_RECORD_WARNINGS: the record engine's warnings of misuse (an unknown field name) fail the test.
  set(env "QT_QPA_PLATFORM=offscreen" "PW_INIDATA=${CMAKE_BINARY_DIR}/bin/inidata.db" "PW_FATAL_RECORD_WARNINGS=1"
          ${PW_SANITIZER_TEST_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# pw_add_folder_tests(LIBS a b c): every Test*.cpp of the calling folder becomes one test executable.
function(pw_add_folder_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    pw_add_qtest(${n} SOURCES ${t} LIBS ${T_LIBS})
  endforeach()
endfunction()

# pw_add_library(NAME SOURCES a.cpp a.h ... LIBS x y): a static library of the calling folder's listed files.
# Every file is named: a new file belongs to no library until it is added to one here.
function(pw_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "pw_add_library(${name}): no SOURCES")
  endif()
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pw_add_library(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# pw_server_pass(TestA TestB ...): the named tests of the calling folder run a second time, as TestA.server, against
# the private PostgreSQL cluster the ServerClusterStart test starts (pwtest::freshDataFile then hands out server
# databases). Tests that touch data belong here; what only a file has (its bytes, its locks) skips itself there.
function(pw_server_pass)
  foreach(n ${ARGN})
    if(NOT TEST ${n})
      message(FATAL_ERROR "pw_server_pass: no test ${n}")
    endif()
    add_test(NAME ${n}.server COMMAND ${n})
    set(env "QT_QPA_PLATFORM=offscreen" "PW_INIDATA=${CMAKE_BINARY_DIR}/bin/inidata.db" "PW_FATAL_RECORD_WARNINGS=1"
            ${PW_SANITIZER_TEST_ENV} "PW_TEST_SERVER_STATE=${PW_SERVER_STATE}")
    set_tests_properties(${n}.server PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 FIXTURES_REQUIRED pw_server)
  endforeach()
endfunction()
