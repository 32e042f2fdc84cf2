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
# A suite whose every case was skipped (as where the machine lacks what it
# needs) counts as skipped; one that ran any case, as passed. Only the
# summary of a run whose cases were all skipped, and nothing after it, says
# so: a suite whose only case failed also reports "0 tests" passed, and
# must count as failed.
set(nl "\n")
set(skip "\\[  PASSED  \\] 0 tests\\.${nl}\\[  SKIPPED \\] [0-9]+ tests?, listed below:(${nl}\\[  SKIPPED \\] [^${nl}]+)*${nl}*$")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT 900"
      " SKIP_REGULAR_EXPRESSION [==[${skip}]==]"
      " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
