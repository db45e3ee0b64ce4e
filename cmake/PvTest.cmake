# pv_test(NAME SOURCES a.cpp ... LIBS lib ... [CONCURRENCY])
# One test executable, registered with CTest under NAME, linked with the
# support every test shares (pv_test_support, tests/support/).
# CONCURRENCY labels it for the ThreadSanitizer build, which builds nothing else.
function(pv_test name)
  cmake_parse_arguments(T "CONCURRENCY" "" "SOURCES;LIBS" ${ARGN})
  if(PV_CONCURRENCY_TESTS_ONLY AND NOT T_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pv_test_support GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(T_CONCURRENCY)
    set_tests_properties(${name} PROPERTIES LABELS concurrency)
  endif()
endfunction()
