# cmake -DPROGRAM=path -P CheckNoServerClient.cmake: fails when the program loads the PostgreSQL client library
# at start. The server driver plug-in brings it (and the libraries it needs) when a server URL is opened; a start
# on a data file should not pay for it.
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
if(libraries MATCHES "libpq\\.so")
  message(FATAL_ERROR "${PROGRAM} loads libpq at start")
endif()
