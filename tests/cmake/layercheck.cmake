# The layer check (cmake/layercheck.cmake) on small planted projects: each
# case configures one, built with the project's own kes_library, and looks
# for the check's verdict and the names it gives.
#
#   cmake -DSOURCE=<source root> -DWORK=<scratch folder> -DGENERATOR=<generator>
#         -DCXX=<C++ compiler> -P tests/cmake/layercheck.cmake

foreach(_var SOURCE WORK GENERATOR CXX)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "layercheck: -D${_var}=... is missing")
  endif()
endforeach()

# The planted project: libraries in three layers, a library of the harness
# folder on top (exempt, whatever it links), and a stray library outside
# the layers that only the "stray" case adds. Each library lists what its
# <name>_DEPS and <name>_PRIVATE say; "m", a system library, stands for a
# package the check must leave out.
set(_src ${WORK}/src)
file(REMOVE_RECURSE ${_src})
file(WRITE ${_src}/CMakeLists.txt [==[
cmake_minimum_required(VERSION 3.25)
project(Planted LANGUAGES CXX)
include(${KES_CMAKE}/kessaran.cmake)
include(${KES_CMAKE}/layercheck.cmake)
set(mid_DEPS low m)
set(peer_DEPS low)
set(top_DEPS mid peer)
set(side_DEPS "")
set(helper_DEPS top side)
set(_mode FATAL_ERROR)
if(CASE STREQUAL "upward" OR CASE STREQUAL "warning")
  set(low_PRIVATE side)
elseif(CASE STREQUAL "circle")
  list(APPEND mid_DEPS peer)
  list(APPEND peer_DEPS mid)
endif()
if(CASE STREQUAL "warning")
  set(_mode WARNING)
endif()
foreach(_folder low mid peer top side harness/helper)
  add_subdirectory(${_folder})
endforeach()
if(CASE STREQUAL "stray")
  add_subdirectory(stray)
elseif(CASE STREQUAL "later")
  target_link_libraries(mid PRIVATE top)
elseif(CASE STREQUAL "multiplicity")
  set_property(TARGET top PROPERTY LINK_INTERFACE_MULTIPLICITY 2)
endif()
kes_check_layers(MODE ${_mode} HARNESS harness LAYERS "low" "mid peer" "top side")
]==])
foreach(_library low mid peer top side harness/helper stray)
  get_filename_component(_name ${_library} NAME)
  file(WRITE ${_src}/${_library}/CMakeLists.txt
       "kes_library(${_name} DEPS \${${_name}_DEPS} PRIVATE_DEPS \${${_name}_PRIVATE})\n")
  file(WRITE ${_src}/${_library}/${_name}.cpp "int ${_name}Value() { return 1; }\n")
endforeach()

# Each case: whether configure passes, the texts its output must hold and
# those it must not.
set(_cases clean upward later circle stray multiplicity warning)
set(clean_passes YES)
set(clean_unwanted "broken")
set(upward_passes NO)
set(upward_wanted "low lists side, a library of a higher layer")
set(upward_unwanted "circle" "is in no layer")
set(later_passes NO)
set(later_wanted "mid lists top, a library of a higher layer"
                 "a circle of libraries: mid, top (mid -> top -> mid)")
set(circle_passes NO)
set(circle_wanted "a circle of libraries: mid, peer (mid -> peer -> mid)")
set(circle_unwanted "a higher layer")
set(stray_passes NO)
set(stray_wanted "stray (stray/) is in no layer")
set(stray_unwanted "circle" "a higher layer")
set(multiplicity_passes NO)
set(multiplicity_wanted "top sets LINK_INTERFACE_MULTIPLICITY (2)")
set(multiplicity_unwanted "circle" "a higher layer")
set(warning_passes YES)
set(warning_wanted "CMake Warning" "low lists side, a library of a higher layer")
set(warning_unwanted "CMake Error")

set(_failed "")
foreach(_case IN LISTS _cases)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${_src} -B ${WORK}/build -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX} -DKES_CMAKE=${SOURCE}/cmake -DCASE=${_case}
    RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(_all "${_out}${_err}")
  set(_problems "")
  if(${_case}_passes AND NOT _status EQUAL 0)
    list(APPEND _problems "configure failed (${_status})")
  elseif(NOT ${_case}_passes AND _status EQUAL 0)
    list(APPEND _problems "configure passed")
  endif()
  foreach(_text IN LISTS ${_case}_wanted)
    string(FIND "${_all}" "${_text}" _at)
    if(_at EQUAL -1)
      list(APPEND _problems "no \"${_text}\"")
    endif()
  endforeach()
  foreach(_text IN LISTS ${_case}_unwanted)
    string(FIND "${_all}" "${_text}" _at)
    if(NOT _at EQUAL -1)
      list(APPEND _problems "\"${_text}\"")
    endif()
  endforeach()
  if(_problems)
    list(APPEND _failed ${_case})
    list(JOIN _problems "; " _problems)
    message("layercheck: case ${_case}: ${_problems}\n--- its configure said:\n${_all}---")
  else()
    message("layercheck: case ${_case}: as expected")
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "layercheck: failed cases: ${_failed}")
endif()
