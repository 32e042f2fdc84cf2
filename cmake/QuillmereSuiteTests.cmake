# Registers a GoogleTest program with CTest one test suite at a time: each
# suite's cases run in one process ("<program> --gtest_filter=<Suite>.*"), so
# the suite pays a sanitized program's start and exit once instead of once per
# case. The suites are listed right after the program is built, by running it
# with --gtest_list_tests (cmake/QuillmereSuiteList.cmake), and CTest reads
# that list when it runs.
#
# quillmere_suite_tests(target [ENVIRONMENT var=value...])
function(quillmere_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${list_file}
    COMMAND ${CMAKE_COMMAND}
      -D "PROGRAM=$<TARGET_FILE:${target}>"
      -D "OUTPUT=${list_file}"
      -D "ENVIRONMENT=${arg_ENVIRONMENT}"
      -P ${PROJECT_SOURCE_DIR}/cmake/QuillmereSuiteList.cmake
    VERBATIM)
  # A program that was not built (or whose listing failed) shows as one
  # failing test instead of silently running nothing.
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
