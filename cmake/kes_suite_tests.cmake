# Run by ctest before the tests (see kes_add_suites in kessaran.cmake): lists
# the tests of one GoogleTest binary that a filter takes and writes one ctest
# test per test suite, which runs that suite's tests in one process.
#
# Starting a sanitized test binary costs a large part of a second (loading,
# the sanitizers' set-up, the leak check at exit), more than most tests take;
# one process per suite keeps the tests of a fixture together and starts
# about a fifth as many processes as one per test.
#
# Variables: EXE, WORKDIR, FILTER (a gtest filter), PREFIX (of the ctest
# names), SUFFIX, PROPS_FILE (the properties, written by CMake), LOCKED (suite
# names that take the lock in LOCK), LOCK, EACH (ON: one ctest test per test
# instead, for binaries whose every test starts whole programs), LAUNCHER (a
# command that runs each test's command, or empty), LONG (tests, "Suite.Test",
# whose ctest limit is LONG_TIMEOUT seconds, as is their suite's), OUT (the
# file to write).

# In a function: ctest reads every binary's list in one scope, and two
# binaries may have suites of the same name.
function(kes_suite_tests)
  execute_process(
    COMMAND "${EXE}" --gtest_list_tests "--gtest_filter=${FILTER}"
    WORKING_DIRECTORY "${WORKDIR}"
    TIMEOUT 120
    RESULT_VARIABLE _status
    OUTPUT_VARIABLE _out
    ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0)
    string(REPLACE "\n" "\n    " _err "${_err}")
    message(FATAL_ERROR "Listing the tests of ${EXE} failed (${_status}):\n    ${_err}")
  endif()

  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_suites "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    # Comments name a parameter or a type: "  Name/0  # GetParam() = 3".
    string(REGEX REPLACE "[ ]*#.*$" "" _line "${_line}")
    if(_line STREQUAL "")
      continue()
    endif()
    if(_line MATCHES "^  ([^ ]+)$")
      set(_test "${CMAKE_MATCH_1}")
      if(_suite STREQUAL "" OR _suite MATCHES "^DISABLED_|/DISABLED_" OR _test MATCHES "^DISABLED_")
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${_suite}" _id)
      if(NOT DEFINED _tests_${_id})
        list(APPEND _suites "${_suite}")
        set(_tests_${_id} "")
      endif()
      list(APPEND _tests_${_id} "${_suite}.${_test}")
    elseif(_line MATCHES "^([^ ]+)\\.$")
      set(_suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  file(READ "${PROPS_FILE}" _props)
  set(_launcher "")
  foreach(_word IN LISTS LAUNCHER)
    string(APPEND _launcher "[==[${_word}]==] ")
  endforeach()
  set(_script "")
  foreach(_suite IN LISTS _suites)
    string(MAKE_C_IDENTIFIER "${_suite}" _id)
    if(EACH)
      set(_runs ${_tests_${_id}})
    else()
      string(JOIN ":" _runs ${_tests_${_id}})
    endif()
    foreach(_filter IN LISTS _runs)
      if(EACH)
        set(_name "${PREFIX}${_filter}${SUFFIX}")
      else()
        set(_name "${PREFIX}${_suite}${SUFFIX}")
      endif()
      set(_these "${_props}")
      foreach(_test IN LISTS _tests_${_id})
        list(FIND LONG "${_test}" _long)
        if(_long GREATER -1 AND (NOT EACH OR _test STREQUAL _filter))
          string(APPEND _these " TIMEOUT ${LONG_TIMEOUT}")
          break()
        endif()
      endforeach()
      # (ctest reads this with old policies: no IN_LIST)
      list(FIND LOCKED "${_suite}" _locked)
      if(_locked GREATER -1)
        if(_these MATCHES "RESOURCE_LOCK ([a-z0-9-]+)")
          string(REPLACE "RESOURCE_LOCK ${CMAKE_MATCH_1}" "RESOURCE_LOCK [==[${CMAKE_MATCH_1};${LOCK}]==]" _these "${_these}")
        else()
          string(APPEND _these " RESOURCE_LOCK [==[${LOCK}]==]")
        endif()
      endif()
      string(APPEND _script
        "add_test([==[${_name}]==] ${_launcher}[==[${EXE}]==] [==[--gtest_filter=${_filter}]==])\n"
        "set_tests_properties([==[${_name}]==] PROPERTIES ${_these})\n")
    endforeach()
  endforeach()
  file(WRITE "${OUT}" "${_script}")
endfunction()
kes_suite_tests()
