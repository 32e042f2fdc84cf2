# Run after a test program is built (see QuillmereSuiteTests.cmake): lists
# its suites and writes one CTest test per suite to OUTPUT.
# -D PROGRAM=<test program> -D OUTPUT=<file> -D ENVIRONMENT=<var=value;...>
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# Suite lines start in the first column and end with "." (a typed or
# parameterized suite may add "  # TypeParam = …"); case lines are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT 900"
      # A suite whose every case was skipped (as where the machine lacks
      # what it needs) counts as skipped; one that ran any case, as passed.
      " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.]==]"
      " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
