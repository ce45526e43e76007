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

# pw_add_folder_tests(LIBS a b c): every Test*.cpp of the calling folder becomes one test executable.
function(pw_add_folder_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    pw_add_qtest(${n} SOURCES ${t} LIBS ${T_LIBS})
  endforeach()
endfunction()

# pw_add_library(NAME GLOBS a*.cpp b*.cpp LIBS x y): a static library of the calling folder's matching files.
function(pw_add_library name)
  cmake_parse_arguments(L "" "" "GLOBS;EXCLUDE;LIBS" ${ARGN})
  set(files)
  foreach(g ${L_GLOBS})
    file(GLOB f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    list(APPEND files ${f})
  endforeach()
  foreach(g ${L_EXCLUDE})
    file(GLOB f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    if(f)
      list(REMOVE_ITEM files ${f})
    endif()
  endforeach()
  if(NOT files)
    # Nothing written yet: an empty library keeps the targets that link it building.
    set(files ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${files})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
