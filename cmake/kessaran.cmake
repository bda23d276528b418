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

# kes_test(<folder> LIBS libs... [THREADS_FILTER pattern] [LABEL label])
# One GoogleTest binary per source folder, from every .cpp in tests/<folder>.
# LABEL puts one label on every test of the binary (e.g. "e2e" for runs of
# the whole program).
function(kes_test folder)
  cmake_parse_arguments(ARG "" "THREADS_FILTER;LABEL" "LIBS" ${ARGN})
  string(REPLACE "/" "_" _name "test_${folder}")
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(${_name} ${_src})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} kes_testsupport GTest::gmock GTest::gtest GTest::gtest_main)
  # Small committed fixtures (tests/data), found wherever the binary runs.
  target_compile_definitions(${_name} PRIVATE KES_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(_env "KES_SOURCE_DIR=${PROJECT_SOURCE_DIR};KES_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_THREADS_FILTER)
    # The tests matching the filter (a gtest pattern) start threads: they are
    # labelled "threads" so the ThreadSanitizer run can pick them, and the
    # binary joins the target "threads_tests" that run builds. The label
    # goes first: the discovery writes a list-valued property as separate
    # words, and anything after it would be misread.
    set_property(GLOBAL APPEND PROPERTY KES_THREADS_TESTS ${_name})
    gtest_discover_tests(${_name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "-${ARG_THREADS_FILTER}"
      PROPERTIES ENVIRONMENT "${_env}")
    gtest_discover_tests(${_name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${ARG_THREADS_FILTER}"
      PROPERTIES LABELS threads ENVIRONMENT "${_env}")
  elseif(ARG_LABEL)
    gtest_discover_tests(${_name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${_env}")
  else()
    gtest_discover_tests(${_name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${_env}")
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
