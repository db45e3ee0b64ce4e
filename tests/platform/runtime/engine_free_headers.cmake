# Fails when a header includes JavaScriptCore, directly or through another header.
# Run by CTest (runtime_engine_free_headers_test) with:
#   COMPILER   the C++ compiler
#   FLAGS      ;-list of include flags for the headers to preprocess
#   HEADERS    ;-list of headers to check
#   WORK       a directory for the dependency files
# Each header's dependencies come from the preprocessor alone (-M), eight
# headers at a time (the commands of one execute_process run side by side),
# which keeps the check cheap: nothing is compiled.
file(MAKE_DIRECTORY ${WORK})
set(offenders "")
set(batch "")
set(commands "")
list(LENGTH HEADERS count)
set(index 0)
foreach(header IN LISTS HEADERS)
  math(EXPR index "${index} + 1")
  list(LENGTH batch size)
  list(APPEND batch ${header})
  list(APPEND commands COMMAND ${COMPILER} -std=c++20 -x c++ -M -MF ${WORK}/${size}.d ${FLAGS} ${header})
  list(LENGTH batch size)
  if(size EQUAL 8 OR index EQUAL count)
    execute_process(${commands} RESULTS_VARIABLE results ERROR_VARIABLE errors)
    set(slot 0)
    foreach(checked IN LISTS batch)
      list(GET results ${slot} result)
      if(NOT result EQUAL 0)
        message(SEND_ERROR "${checked} does not preprocess:\n${errors}")
      else()
        file(READ ${WORK}/${slot}.d dependencies)
        if(dependencies MATCHES "JavaScriptCore")
          list(APPEND offenders ${checked})
        endif()
      endif()
      math(EXPR slot "${slot} + 1")
    endforeach()
    set(batch "")
    set(commands "")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "These headers include JavaScriptCore, directly or through another header:\n  ${text}")
endif()
