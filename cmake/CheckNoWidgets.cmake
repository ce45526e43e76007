# cmake -DPROGRAM=path -P CheckNoWidgets.cmake: fails when the program loads Qt Widgets at run time, directly or
# through a library that needs them (Qt PrintSupport does). The command-line companion runs on machines and
# in scripts without a desktop, and links only the core; this keeps a screen library from creeping back in.
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "no program ${PROGRAM}")
endif()
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc}): ${error}")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd lists no Qt library for ${PROGRAM}:\n${libraries}")
endif()
string(REGEX MATCHALL "libQt6(Widgets|PrintSupport)[^ \t\n]*" found "${libraries}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${PROGRAM} loads ${found}")
endif()
