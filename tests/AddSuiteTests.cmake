# Lists the GoogleTest cases of one test executable and writes a CTest file with one test per
# suite (the executable run with --gtest_filter=Suite.*), carrying LABELS; a long suite is split
# into entries of a few cases, and each case of a value-parameterised suite is a test of its own.
# Run after each link: cmake -DEXE=<exe> -DOUT=<file> -DWORKDIR=<dir> -DLABELS=<a,b> -P AddSuiteTests.cmake
# One process per suite (or a few cases) instead of one per case: a test process's start
# (loading GTK, GLib, WebKit's loader and the test's static state) costs about as much as most
# cases themselves.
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
# A value-parameterised suite ("Instance/Suite") runs each case on its own: every parameter is a
# whole scenario (a desktop, a page). A longer suite runs in entries of at most kChunk cases in
# the order listed: on a busy machine a whole suite of engine runs would take minutes, and CTest
# balances many short entries over its jobs better than a few long ones.
set(kChunk 4)
set(suites "")
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\. *$")
    set(suite "${CMAKE_MATCH_1}")
    set(cases_${suite} "")
    if(NOT suite MATCHES "/")
      list(APPEND suites "${suite}")
    endif()
  elseif(line MATCHES "^  +([^ ]+)" AND DEFINED suite)
    set(case "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
      if(suite MATCHES "/")
        set(entry "${suite}.${case}")
        list(APPEND entries "${entry}")
        set(count_${entry} 1)
        set(filter_${entry} "${entry}")
      else()
        list(APPEND cases_${suite} "${case}")
      endif()
    endif()
  endif()
endforeach()

# Whole suites first, as before; chunks of a long one are "Suite:1", "Suite:2"...
set(whole "")
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count LESS_EQUAL kChunk)
    list(APPEND whole "${suite}")
    set(count_${suite} ${count})
    set(filter_${suite} "${suite}.*")
    continue()
  endif()
  set(part 0)
  set(first 0)
  while(first LESS count)
    math(EXPR part "${part} + 1")
    set(names "")
    set(taken 0)
    while(taken LESS kChunk AND first LESS count)
      list(GET cases_${suite} ${first} case)
      list(APPEND names "${suite}.${case}")
      math(EXPR first "${first} + 1")
      math(EXPR taken "${taken} + 1")
    endwhile()
    list(JOIN names ":" filter)
    list(APPEND whole "${suite}:${part}")
    set(count_${suite}:${part} ${taken})
    set(filter_${suite}:${part} "${filter}")
  endwhile()
endforeach()
list(PREPEND entries ${whole})

set(script "")
foreach(entry IN LISTS entries)
  # GoogleTest's summary when every case of the entry was skipped (none failed): "[  SKIPPED ] 3 tests,".
  if(count_${entry} EQUAL 1)
    set(all_skipped "\\\\[  SKIPPED \\\\] 1 test,")
  else()
    set(all_skipped "\\\\[  SKIPPED \\\\] ${count_${entry}} tests,")
  endif()
  string(APPEND script
    "add_test([==[${entry}]==] [==[${EXE}]==] [==[--gtest_filter=${filter_${entry}}]==])\n"
    "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]\n"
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
