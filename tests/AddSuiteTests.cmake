# Lists the GoogleTest cases of one test executable and writes a CTest file with one test per
# suite (the executable run with --gtest_filter=Suite.*), carrying LABELS.
# Run after each link: cmake -DEXE=<exe> -DOUT=<file> -DWORKDIR=<dir> -DLABELS=<a,b> -P AddSuiteTests.cmake
# One process per suite instead of one per case: a test process's start (loading GTK, GLib,
# WebKit's loader and the test's static state) costs about as much as most cases themselves.
# A crash or hang still names its case: GoogleTest prints and flushes "[ RUN      ] Suite.Case"
# before each case, and CTest shows the output of a failed test.

string(REPLACE "," ";" LABELS "${LABELS}")
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listing}${errors}")
endif()

# Suite lines end with "." (typed and parameterised suites add "  # TypeParam = ..."); case lines
# are indented. Brackets and semicolons never occur in names, only in those comments.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\. *$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  +([^ ]+)" AND DEFINED suite)
    if(NOT suite MATCHES "^DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  # GoogleTest's summary when every case of the suite was skipped (none failed): "[  SKIPPED ] 3 tests,".
  if(count_${suite} EQUAL 1)
    set(all_skipped "\\\\[  SKIPPED \\\\] 1 test,")
  else()
    set(all_skipped "\\\\[  SKIPPED \\\\] ${count_${suite}} tests,")
  endif()
  string(APPEND script
    "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]\n"
    "  LABELS [==[${LABELS}]==] SKIP_REGULAR_EXPRESSION \"${all_skipped}\")\n")
endforeach()

# Rewrite only on change.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL script)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${script}")
