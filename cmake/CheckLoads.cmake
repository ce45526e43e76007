# cmake -DPROGRAM=path -DREFUSED=regex -P CheckLoads.cmake: fails when the program loads, at start, a library
# whose name matches REFUSED (ldd's list: directly or through a library that needs it). It holds two promises:
# the command-line companion loads no Qt Widgets or Qt PrintSupport (it runs on machines and in scripts without
# a desktop and links only the core), and neither program loads the PostgreSQL client library at start (the
# server driver plug-in brings it when a server URL is opened; a start on a data file should not pay for it).
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "no program ${PROGRAM}")
endif()
if(NOT REFUSED)
  message(FATAL_ERROR "no REFUSED pattern")
endif()
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc}): ${error}")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd lists no Qt library for ${PROGRAM}:\n${libraries}")
endif()
string(REGEX MATCHALL "${REFUSED}[^ \t\n]*" found "${libraries}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${PROGRAM} loads ${found} at start")
endif()
