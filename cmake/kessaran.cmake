# Project-wide compile settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wformat -Wformat-security)
add_compile_definitions(_FILE_OFFSET_BITS=64)

if(KES_SANITIZE)
  string(REPLACE ";" "," _kes_san "${KES_SANITIZE}")
  add_compile_options(-fsanitize=${_kes_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_kes_san})
  if(_kes_san MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# LLVM's linker links a sanitized test binary in a fraction of the time the
# system linker takes (each test binary pulls in most of the libraries), and
# the test command links about sixty of them per configuration.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KES_HAVE_LLD)
if(KES_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(GK_POOL_PASSTHROUGH)
  add_compile_definitions(GK_POOL_PASSTHROUGH=1)
endif()

# Libraries and test binaries compile their sources in batches: a batch
# parses the standard library, GoogleTest and the headers its files share
# once (a quarter of the compile time of the same files alone). The batch
# files include the sources by their path below the source root, so they
# read the same in every clone and the build cache can reuse them.
option(KES_UNITY_TESTS "Compile the sources of libraries and test binaries in batches" ON)
set(KES_UNITY_BATCH 8 CACHE STRING "Sources per batch")
# ctest's limit for the tests a kes_test names LONG_TESTS: each ends a hang
# of its own after minutes without progress, so only a run that goes on
# working without end reaches this.
set(KES_LONG_TEST_TIMEOUT 10800 CACHE STRING "Seconds ctest gives each long test")

#
# A file whose own names clash with another's in a batch (helpers of the same
# name in anonymous namespaces) says so with a line starting
#   // Compiled on its own
# and is compiled alone.

# kes_batched_sources(<out> <name> sources... [KEEP kept...]): the batch
# files for the sources, and the sources compiled alone (all of them when
# batching is off). With KEEP, only the kept sources are compiled, each in the
# batch it has among all the sources: a batch never holds two files that do
# not share one in the full build, so it cannot meet a clash the full build
# does not.
function(kes_batched_sources out name)
  cmake_parse_arguments(ARG "" "" "KEEP" ${ARGN})
  set(_all ${ARG_UNPARSED_ARGUMENTS})
  if(NOT DEFINED ARG_KEEP AND NOT "KEEP" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(ARG_KEEP ${_all})
  endif()
  if(NOT KES_UNITY_TESTS)
    set(${out} ${ARG_KEEP} PARENT_SCOPE)
    return()
  endif()
  list(SORT _all)
  set(_header "// Generated: a batch of ${name}'s sources, compiled as one. A file whose\n"
              "// names clash with another's here starts with a line \"// Compiled on its\n"
              "// own\" and is left out (cmake/kessaran.cmake, kes_batched_sources).\n")
  string(JOIN "" _header ${_header})
  set(_files "")
  set(_content "")
  set(_count 0)
  set(_batch 0)
  foreach(_src IN LISTS _all)
    list(FIND ARG_KEEP "${_src}" _kept)
    file(STRINGS ${_src} _alone REGEX "^// Compiled on its own" LIMIT_COUNT 1)
    if(_alone)
      if(_kept GREATER -1)
        list(APPEND _files ${_src})
      endif()
      continue()
    endif()
    if(_kept GREATER -1)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
      string(APPEND _content "#include \"${_rel}\"\n")
    endif()
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL KES_UNITY_BATCH)
      if(NOT _content STREQUAL "")
        set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${_batch}.cpp)
        file(CONFIGURE OUTPUT ${_file} CONTENT "${_header}${_content}")
        list(APPEND _files ${_file})
      endif()
      math(EXPR _batch "${_batch} + 1")
      set(_content "")
      set(_count 0)
    endif()
  endforeach()
  if(NOT _content STREQUAL "")
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${_batch}.cpp)
    file(CONFIGURE OUTPUT ${_file} CONTENT "${_header}${_content}")
    list(APPEND _files ${_file})
  endif()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# kes_library(<name> [SHARED] [DEPS libs...] [PRIVATE_DEPS libs...])
# One static library per source folder, built from every .cpp directly in it.
# Its C++ sources compile in batches like the tests' (below), every
# configuration parsing the headers a batch shares once.
function(kes_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _c CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  kes_batched_sources(_src ${name} ${_cpp})
  list(APPEND _src ${_c})
  if(ARG_SHARED)
    add_library(${name} SHARED ${_src})
  else()
    add_library(${name} STATIC ${_src})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kes_library_sources(<target> <name>)
# Adds every .cpp directly in the current folder to a library another folder
# made with kes_library, batched under <name>: a layer whose folders call each
# other both ways at a fine grain is one library, its folders kept apart.
function(kes_library_sources target name)
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kes_batched_sources(_src ${name} ${_cpp})
  target_sources(${target} PRIVATE ${_src})
endfunction()

# kes_add_suites(<target> <prefix> <suffix> <filter> <props> [EACH] [LOCKED suites...] [LOCK name]
#                [LAUNCHER command...])
# Registers the tests of a GoogleTest binary that the gtest filter takes, one
# ctest test per test suite named "<prefix><suite><suffix>", listed just before
# ctest runs (cmake/kes_suite_tests.cmake). <props> is the text of the tests'
# properties; the suites named by LOCKED also take the resource lock LOCK.
# EACH registers one ctest test per test instead. LAUNCHER runs each test's
# command.
function(kes_add_suites target prefix suffix filter props)
  cmake_parse_arguments(ARG "EACH" "LOCK" "LOCKED;LAUNCHER;LONG" ${ARGN})
  get_property(_n TARGET ${target} PROPERTY KES_SUITE_SETS)
  if(NOT _n)
    set(_n 0)
  endif()
  math(EXPR _n "${_n} + 1")
  set_property(TARGET ${target} PROPERTY KES_SUITE_SETS ${_n})
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${_n}]")
  file(WRITE "${_base}_props.txt" "${props}")
  string(CONCAT _include
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${_base}_tests.cmake]==] OR\n"
    "     NOT [==[${_base}_tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${_base}_tests.cmake]==] IS_NEWER_THAN [==[${_base}_props.txt]==] OR\n"
    "     NOT [==[${_base}_tests.cmake]==] IS_NEWER_THAN [==[${_base}_include.cmake]==])\n"
    "    set(EXE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(FILTER [==[${filter}]==])\n"
    "    set(PREFIX [==[${prefix}]==])\n"
    "    set(SUFFIX [==[${suffix}]==])\n"
    "    set(PROPS_FILE [==[${_base}_props.txt]==])\n"
    "    set(LOCKED [==[${ARG_LOCKED}]==])\n"
    "    set(LOCK [==[${ARG_LOCK}]==])\n"
    "    set(EACH [==[${ARG_EACH}]==])\n"
    "    set(LAUNCHER [==[${ARG_LAUNCHER}]==])\n"
    "    set(LONG [==[${ARG_LONG}]==])\n"
    "    set(LONG_TIMEOUT [==[${KES_LONG_TEST_TIMEOUT}]==])\n"
    "    set(OUT [==[${_base}_tests.cmake]==])\n"
    "    include([==[${PROJECT_SOURCE_DIR}/cmake/kes_suite_tests.cmake]==])\n"
    "  endif()\n"
    "  include([==[${_base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_include}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# kes_test(<folder> LIBS libs... [THREADS_FILTER pattern] [X11_FILTER pattern] [LABEL label]
#          [PORT_SUITES suites...] [RELEASE_PROGRAM path] [LONG_TESTS tests...])
# One GoogleTest binary per source folder, from every .cpp in tests/<folder>,
# compiled in batches, and one ctest test per test suite, named
# "<folder>:<suite>" (" threads" or " x11" added for those filters' tests).
# LABEL puts one label on every test of the binary that no filter takes
# (e.g. "e2e" for runs of the whole program). PORT_SUITES are suites that
# start the loopback server on its fixed port: ctest runs them one at a time
# (each also takes a network namespace of its own where it may, so a client
# or server outside the tests cannot meet it; run side by side, their
# programs' real-time audio and frames starve one another).
# RELEASE_PROGRAM registers every test of a whole-program binary a second
# time, named "<folder> release:<suite>" and labelled "release" too, started
# against that program (KES_PROGRAM_UNDER_TEST): the release build's, the
# one players run, on the C library's allocator and without the sanitizers,
# which hide a write into freed memory made inside the C library.
# LONG_TESTS ("Suite.Test") are tests whose work grows many times over on a
# loaded machine (a run under memcheck, a whole logged-in run under the
# sanitizers): each tells a hang by a bound of its own that only a hang
# reaches (no progress at all for minutes), and ctest's limit for it (and for
# its suite) is KES_LONG_TEST_TIMEOUT, not the preset's, which such a test
# would pass at a load CI meets.
# kes_threads_sources(<out> <filter> sources...): of a test folder's sources,
# those the thread-sanitizer build needs: the files with a test the filter (a
# gtest pattern) may take, and the files with no tests at all (fixtures and
# helpers). The match is by suite and test name as written, a superset of what
# the filter takes at run time.
function(kes_threads_sources out filter)
  string(REPLACE ":" ";" _patterns "${filter}")
  set(_regexes "")
  foreach(_pattern IN LISTS _patterns)
    string(REGEX REPLACE "^-.*" "" _pattern "${_pattern}")
    if(_pattern STREQUAL "")
      continue()
    endif()
    string(REPLACE "." "\\." _re "${_pattern}")
    string(REPLACE "*" ".*" _re "${_re}")
    string(REPLACE "?" "." _re "${_re}")
    list(APPEND _regexes "^(.*/)?${_re}$")
  endforeach()
  set(_kept "")
  foreach(_src IN LISTS ARGN)
    file(STRINGS "${_src}" _lines REGEX "TEST(_F|_P)?[ ]*\\([ ]*[A-Za-z0-9_]+[ ]*,[ ]*[A-Za-z0-9_]+")
    if(NOT _lines)
      list(APPEND _kept "${_src}")
      continue()
    endif()
    set(_take FALSE)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "TEST(_F|_P)?[ ]*\\([ ]*([A-Za-z0-9_]+)[ ]*,[ ]*([A-Za-z0-9_]+)")
        set(_full "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        foreach(_re IN LISTS _regexes)
          if(_full MATCHES "${_re}")
            set(_take TRUE)
            break()
          endif()
        endforeach()
      endif()
      if(_take)
        break()
      endif()
    endforeach()
    if(_take)
      list(APPEND _kept "${_src}")
    endif()
  endforeach()
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

function(kes_test folder)
  cmake_parse_arguments(ARG "" "THREADS_FILTER;X11_FILTER;LABEL;RELEASE_PROGRAM" "LIBS;PORT_SUITES;LONG_TESTS" ${ARGN})
  string(REPLACE "/" "_" _name "test_${folder}")
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  set(_keep ${_src})
  if(KES_SANITIZE STREQUAL "thread" AND ARG_THREADS_FILTER)
    # The thread-sanitizer configuration only runs the "threads" tests: it
    # compiles only the files that hold them.
    kes_threads_sources(_keep "${ARG_THREADS_FILTER}" ${_src})
  endif()
  kes_batched_sources(_batched ${_name} ${_src} KEEP ${_keep})
  add_executable(${_name} ${_batched})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} kes_testsupport GTest::gmock GTest::gtest GTest::gtest_main)
  if(KES_SANITIZE)
    # Under the sanitizers the optimiser's work on test code (GoogleTest's
    # macros above all) is most of the tests' compile time and buys the runs
    # nothing: the code under test keeps its optimisation.
    target_compile_options(${_name} PRIVATE -O0)
  endif()
  if(KES_SANITIZE MATCHES "fuzzer-no-link")
    # The libraries carry the fuzzers' coverage counters (the fuzz targets
    # link them from this same tree); the tests' own code needs none.
    target_compile_options(${_name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # A position-dependent test binary starts without relocating itself (a
  # binary under the address and undefined-behaviour sanitizers has more
  # than a million relocations), and it starts once per test suite. The
  # thread sanitizer's memory layout wants position-independent programs.
  if(NOT KES_SANITIZE STREQUAL "thread")
    target_link_options(${_name} PRIVATE -no-pie)
  endif()
  set(_prefix "${folder}:")
  set(_wd "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]")
  set(_env_list "KES_SOURCE_DIR=${PROJECT_SOURCE_DIR};KES_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(KES_SANITIZE STREQUAL "thread")
    list(APPEND _env_list "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp")
  endif()
  set(_env "ENVIRONMENT [==[${_env_list}]==]")
  # Tests that do not ask for a display see none, whatever the session
  # running them has: they always take the headless paths.
  set(_displayless "${_env} ENVIRONMENT_MODIFICATION [==[DISPLAY=unset:]==]")
  # The suites that start the loopback server all want its one port. Where a
  # test process may take a network namespace of its own (the tests do, as
  # root), each has its loopback alone and they run side by side; elsewhere
  # they take turns through a ctest lock (and the tests' own file lock).
  if(ARG_PORT_SUITES AND NOT DEFINED KES_OWN_NETWORK_NAMESPACE)
    execute_process(COMMAND unshare --net true RESULT_VARIABLE _unshared OUTPUT_QUIET ERROR_QUIET)
    if(_unshared EQUAL 0)
      set(KES_OWN_NETWORK_NAMESPACE ON)
    else()
      set(KES_OWN_NETWORK_NAMESPACE OFF)
    endif()
    set(KES_OWN_NETWORK_NAMESPACE ${KES_OWN_NETWORK_NAMESPACE} PARENT_SCOPE)
  endif()
  set(_lock "")
  if(ARG_PORT_SUITES AND NOT KES_OWN_NETWORK_NAMESPACE)
    set(_lock LOCKED ${ARG_PORT_SUITES} LOCK loopback-server-port)
  endif()
  if(ARG_LONG_TESTS)
    list(APPEND _lock LONG ${ARG_LONG_TESTS})
  endif()
  if(ARG_LABEL STREQUAL "e2e")
    # Each of these tests starts the whole program, a start that dwarfs the
    # test binary's own: they run one per process, each within the timeout.
    list(APPEND _lock EACH)
  endif()
  # The rest: everything no filter below takes.
  set(_exclude "")
  if(ARG_THREADS_FILTER)
    list(APPEND _exclude "${ARG_THREADS_FILTER}")
  endif()
  if(ARG_X11_FILTER)
    list(APPEND _exclude "${ARG_X11_FILTER}")
  endif()
  set(_rest "*")
  if(_exclude)
    string(REPLACE ";" ":" _exclude "${_exclude}")
    set(_rest "-${_exclude}")
  endif()
  # Runs of the whole program (headless, threaded or in a window) are the
  # longest tests: started first, they do not end a parallel run alone, also
  # in a fresh build, where ctest has no timings of an earlier run to go by.
  set(_cost "")
  if(ARG_LABEL STREQUAL "e2e")
    set(_cost "COST 1000")
  endif()
  set(_props "${_wd} ${_displayless} ${_cost}")
  if(ARG_LABEL)
    set(_props "${_props} LABELS [==[${ARG_LABEL}]==]")
  endif()
  kes_add_suites(${_name} "${_prefix}" "" "${_rest}" "${_props}" ${_lock})
  if(ARG_THREADS_FILTER)
    # The tests matching the filter (a gtest pattern) start threads: they are
    # labelled "threads" so the ThreadSanitizer run can pick them, and the
    # binary joins the target "threads_tests" that run builds.
    set_property(GLOBAL APPEND PROPERTY KES_THREADS_TESTS ${_name})
    set(_threads "${ARG_THREADS_FILTER}")
    if(ARG_X11_FILTER)
      set(_threads "${_threads}-${ARG_X11_FILTER}")
    endif()
    kes_add_suites(${_name} "${_prefix}" " threads" "${_threads}"
      "${_wd} ${_displayless} ${_cost} LABELS threads" ${_lock})
  endif()
  if(ARG_X11_FILTER)
    # The tests matching this filter need an X display. Each runs on an X
    # server of its own (tools/with-xserver), since they move the pointer and
    # take the focus and the keyboard: they can run side by side. They keep
    # the folder's label too: a run of the whole program under a display is
    # still one.
    set(_x11_labels "x11")
    if(ARG_LABEL)
      set(_x11_labels "x11;${ARG_LABEL}")
    endif()
    kes_add_suites(${_name} "${_prefix}" " x11" "${ARG_X11_FILTER}"
      "${_wd} ${_env} ${_cost} LABELS [==[${_x11_labels}]==]" ${_lock}
      LAUNCHER ${PROJECT_SOURCE_DIR}/tools/with-xserver)
  endif()
  if(ARG_RELEASE_PROGRAM AND NOT KES_SANITIZE STREQUAL "thread")
    set(_release_prefix "${folder} release:")
    set(_release_env "${_env_list};KES_PROGRAM_UNDER_TEST=${ARG_RELEASE_PROGRAM}")
    set(_release_env "ENVIRONMENT [==[${_release_env}]==]")
    set(_release_labels "release")
    if(ARG_LABEL)
      set(_release_labels "${ARG_LABEL};release")
    endif()
    set(_release_rest "*")
    if(ARG_X11_FILTER)
      string(REPLACE ":" ":-" _release_rest "-${ARG_X11_FILTER}")
    endif()
    kes_add_suites(${_name} "${_release_prefix}" "" "${_release_rest}"
      "${_wd} ${_release_env} ENVIRONMENT_MODIFICATION [==[DISPLAY=unset:]==] ${_cost} LABELS [==[${_release_labels}]==]"
      ${_lock})
    if(ARG_X11_FILTER)
      kes_add_suites(${_name} "${_release_prefix}" " x11" "${ARG_X11_FILTER}"
        "${_wd} ${_release_env} ${_cost} LABELS [==[x11;${_release_labels}]==]" ${_lock}
        LAUNCHER ${PROJECT_SOURCE_DIR}/tools/with-xserver)
    endif()
  endif()
endfunction()

# kes_bench(<folder> LIBS libs...)
# One Google Benchmark program per source folder, from every .cpp in bench/<folder>.
function(kes_bench folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  string(REPLACE "/" "_" _name "bench_${folder}")
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(${_name} ${_src})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
