# Read by ctest (see vantrel_add_test_folder): registers one test per test
# suite of a test program, each running the program once with
# --gtest_filter=<Suite>.*. Set before including: _exe (the program),
# _labels, _environment (a list of VAR=value).
if(NOT EXISTS "${_exe}")
  add_test("${_exe}-NOT-BUILT" "${_exe}")
  return()
endif()
execute_process(COMMAND "${_exe}" --gtest_list_tests
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 60)
if(NOT _result EQUAL 0)
  message(WARNING "${_exe} --gtest_list_tests failed (${_result}): ${_errors}")
  add_test("${_exe}-NOT-LISTED" "${_exe}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  # Suite lines start at the margin ("Suite." or "Prefix/Suite.  # TypeParam ...");
  # test lines are indented.
  if(_line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    add_test("${_suite}" "${_exe}" "--gtest_filter=${_suite}.*")
    set_tests_properties("${_suite}" PROPERTIES LABELS "${_labels}")
    if(_environment)
      set_tests_properties("${_suite}" PROPERTIES ENVIRONMENT "${_environment}")
    endif()
  endif()
endforeach()
