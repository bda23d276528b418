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

if(GK_POOL_PASSTHROUGH)
  add_compile_definitions(GK_POOL_PASSTHROUGH=1)
endif()

# kes_library(<name> [SHARED] [DEPS libs...] [PRIVATE_DEPS libs...])
# One static library per source folder, built from every .cpp directly in it.
function(kes_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(ARG_SHARED)
    add_library(${name} SHARED ${_src})
  else()
    add_library(${name} STATIC ${_src})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Test binaries compile their sources in batches: a batch parses GoogleTest
# and the headers its files share once. The batch files include the sources
# by their path below the source root, so they read the same in every clone
# and the build cache can reuse them.
option(KES_UNITY_TESTS "Compile the sources of each test binary in batches" ON)
set(KES_UNITY_BATCH 8 CACHE STRING "Test sources per batch")

#
# A file whose own names clash with another's in a batch (helpers of the same
# name in anonymous namespaces) says so with a line starting
#   // Compiled on its own
# and is compiled alone.

# kes_batched_sources(<out> <name> sources...): the batch files for the
# sources, and the sources compiled alone (all of them when batching is off).
function(kes_batched_sources out name)
  if(NOT KES_UNITY_TESTS)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  list(SORT ARGN)
  set(_header "// Generated: a batch of ${name}'s sources, compiled as one. A file whose\n"
              "// names clash with another's here starts with a line \"// Compiled on its\n"
              "// own\" and is left out (cmake/kessaran.cmake, kes_batched_sources).\n")
  string(JOIN "" _header ${_header})
  set(_files "")
  set(_content "")
  set(_count 0)
  set(_batch 0)
  foreach(_src IN LISTS ARGN)
    file(STRINGS ${_src} _alone REGEX "^// Compiled on its own" LIMIT_COUNT 1)
    if(_alone)
      list(APPEND _files ${_src})
      continue()
    endif()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL KES_UNITY_BATCH)
      set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${_batch}.cpp)
      file(CONFIGURE OUTPUT ${_file} CONTENT "${_header}${_content}")
      list(APPEND _files ${_file})
      math(EXPR _batch "${_batch} + 1")
      set(_content "")
      set(_count 0)
    endif()
  endforeach()
  if(_count GREATER 0)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${_batch}.cpp)
    file(CONFIGURE OUTPUT ${_file} CONTENT "${_header}${_content}")
    list(APPEND _files ${_file})
  endif()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# kes_test(<folder> LIBS libs... [THREADS_FILTER pattern] [X11_FILTER pattern] [LABEL label])
# One GoogleTest binary per source folder, from every .cpp in tests/<folder>,
# compiled in batches.
# LABEL puts one label on every test of the binary that no filter takes
# (e.g. "e2e" for runs of the whole program).
function(kes_test folder)
  cmake_parse_arguments(ARG "" "THREADS_FILTER;X11_FILTER;LABEL" "LIBS" ${ARGN})
  string(REPLACE "/" "_" _name "test_${folder}")
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  kes_batched_sources(_batched ${_name} ${_src})
  add_executable(${_name} ${_batched})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} kes_testsupport GTest::gmock GTest::gtest GTest::gtest_main)
  set(_env "KES_SOURCE_DIR=${PROJECT_SOURCE_DIR};KES_BINARY_DIR=${PROJECT_BINARY_DIR}")
  # Tests that do not ask for a display see none, whatever the session
  # running them has: they always take the headless paths. (A property of
  # one value: see the note on lists below.)
  set(_displayless ENVIRONMENT_MODIFICATION "DISPLAY=unset:" ENVIRONMENT "${_env}")
  set(_common WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
  # The rest: everything no filter below takes.
  set(_exclude "")
  if(ARG_THREADS_FILTER)
    list(APPEND _exclude "${ARG_THREADS_FILTER}")
  endif()
  if(ARG_X11_FILTER)
    list(APPEND _exclude "${ARG_X11_FILTER}")
  endif()
  set(_rest ${_common})
  if(_exclude)
    string(REPLACE ";" ":" _exclude "${_exclude}")
    list(APPEND _rest TEST_FILTER "-${_exclude}")
  endif()
  if(ARG_LABEL)
    gtest_discover_tests(${_name} ${_rest} PROPERTIES LABELS ${ARG_LABEL} ${_displayless})
  else()
    gtest_discover_tests(${_name} ${_rest} PROPERTIES ${_displayless})
  endif()
  if(ARG_THREADS_FILTER)
    # The tests matching the filter (a gtest pattern) start threads: they are
    # labelled "threads" so the ThreadSanitizer run can pick them, and the
    # binary joins the target "threads_tests" that run builds. The label
    # goes first: the discovery writes a list-valued property as separate
    # words, and anything after it would be misread.
    set_property(GLOBAL APPEND PROPERTY KES_THREADS_TESTS ${_name})
    set(_threads "${ARG_THREADS_FILTER}")
    if(ARG_X11_FILTER)
      set(_threads "${_threads}-${ARG_X11_FILTER}")
    endif()
    gtest_discover_tests(${_name} ${_common} TEST_FILTER "${_threads}"
      PROPERTIES LABELS threads ${_displayless})
  endif()
  if(ARG_X11_FILTER)
    # The tests matching this filter need an X display (the test command
    # runs them under xvfb-run); they share its pointer, focus and keyboard,
    # so they never run at the same time.
    gtest_discover_tests(${_name} ${_common} TEST_FILTER "${ARG_X11_FILTER}"
      PROPERTIES LABELS x11 RESOURCE_LOCK x11display ENVIRONMENT "${_env}")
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
