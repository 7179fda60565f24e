# veltaro_test(<name> <source> [LIBS <lib>...]) adds one Qt Test executable and registers it with CTest.
# Every test links the test support library (scripted back-office, fakes) and Qt Test.
function(veltaro_test name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE veltaro_test_support Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# veltaro_benchmark_check(<program> [<argument>...]) registers the one pass of a benchmark program with CTest: the
# program with the arguments of that pass (small sizes; "--check" for a Google Benchmark program, tests/support/
# bench_check.h), in which it checks what it computes and asserts no time.
function(veltaro_benchmark_check name)
  add_test(NAME ${name}_check COMMAND ${name} ${ARGN})
  set_tests_properties(${name}_check PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
