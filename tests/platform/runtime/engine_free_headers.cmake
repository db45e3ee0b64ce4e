# Fails when a header includes JavaScriptCore, directly or through another header.
# Run by CTest (runtime_engine_free_headers_test) with:
#   COMPILER   the C++ compiler
#   FLAGS      ;-list of include flags for the headers to preprocess
#   HEADERS    ;-list of headers to check
# Each header's dependencies come from the preprocessor alone (-M), which keeps
# the check cheap: nothing is compiled.
set(offenders "")
foreach(header IN LISTS HEADERS)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -x c++ -M ${FLAGS} ${header}
    OUTPUT_VARIABLE dependencies
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${header} does not preprocess:\n${errors}")
  elseif(dependencies MATCHES "JavaScriptCore")
    list(APPEND offenders ${header})
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "These headers include JavaScriptCore, directly or through another header:\n  ${text}")
endif()
