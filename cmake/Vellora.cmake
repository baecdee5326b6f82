# Helpers that keep each folder's CMakeLists.txt to a line or two.

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
macro(vl_add_child_folders)
  file(GLOB _vl_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _vl_children)
  foreach(_vl_child IN LISTS _vl_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_vl_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_vl_child}/CMakeLists.txt)
      add_subdirectory(${_vl_child})
    endif()
  endforeach()
endmacro()

# vl_platform_library(NAME [DEPS target...]): a shared library vl_NAME from the folder's *.cpp.
# Shared, so that the shell and the add-on see one platform (one registry, one window manager).
function(vl_platform_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    # Nothing written yet: a header-only stand-in keeps dependants configuring.
    add_library(vl_${name} INTERFACE)
    target_include_directories(vl_${name} INTERFACE ${PROJECT_SOURCE_DIR}/platform/include)
    target_link_libraries(vl_${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(vl_${name} SHARED ${_srcs})
  target_include_directories(vl_${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Other platform libraries are part of the face; third-party libraries stay inside.
  set(_public)
  set(_private)
  foreach(_dep IN LISTS ARG_DEPS)
    if(_dep MATCHES "^vl_")
      list(APPEND _public ${_dep})
    else()
      list(APPEND _private ${_dep})
    endif()
  endforeach()
  target_link_libraries(vl_${name} PUBLIC ${_public} Threads::Threads PRIVATE ${_private})
  set_property(GLOBAL APPEND PROPERTY VL_PLATFORM_LIBRARIES vl_${name})
endfunction()

# The real pages tests and benchmarks try things on; beside the checkout unless named. Tests that need
# them skip when the folder is missing (a lone clone), naming it (tests/support/Corpus.h).
get_filename_component(_vl_default_corpus ${PROJECT_SOURCE_DIR}/../shared/corpus ABSOLUTE)
set(VELLORA_CORPUS_DIR ${_vl_default_corpus} CACHE PATH "Folder of the real-world pages (articles/<name>/source.html)")
if(NOT IS_DIRECTORY ${VELLORA_CORPUS_DIR}/articles)
  message(STATUS "No corpus at ${VELLORA_CORPUS_DIR}: the tests on real pages will skip")
endif()

# vl_test_suite(NAME [LIBS target...] [SOURCES extra...] [CORPUS_SHARDS N]): one GoogleTest program from
# the folder's *.cpp. With CORPUS_SHARDS its "Articles/" cases (one per corpus page) run as N CTest entries
# of many pages each instead of one process per page: each process starts its own browser, which cost more
# than the pages' own work.
function(vl_test_suite name)
  cmake_parse_arguments(ARG "" "CORPUS_SHARDS" "LIBS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs AND NOT ARG_SOURCES)
    return()  # a suite folder whose tests are not written yet
  endif()
  add_executable(${name}_tests ${_srcs} ${ARG_SOURCES})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name}_tests PRIVATE
    VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VL_BINARY_DIR="${PROJECT_BINARY_DIR}"
    VL_CORPUS_DIR="${VELLORA_CORPUS_DIR}")
  set(_env)
  set(_lsan)
  if(VELLORA_SANITIZE)
    set(_lsan "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
    set(_env ENVIRONMENT "${_lsan}")
  endif()
  if(NOT ARG_CORPUS_SHARDS)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${_env})
    return()
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-Articles/*" PROPERTIES TIMEOUT 300 ${_env})
  math(EXPR _last "${ARG_CORPUS_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    set(_test "Articles/${name}.pages${_i}of${ARG_CORPUS_SHARDS}")
    add_test(NAME ${_test} COMMAND ${name}_tests --gtest_filter=Articles/*
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # gtest says "PASSED ] 0 tests" when every page skipped (no corpus): the entry then counts as skipped.
    set_tests_properties(${_test} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_CORPUS_SHARDS};GTEST_SHARD_INDEX=${_i};${_lsan}"
      SKIP_REGULAR_EXPRESSION "PASSED  \\] 0 tests")
  endforeach()
endfunction()

# vl_benchmark(NAME SOURCES... LIBS...): a Google Benchmark program.
function(vl_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(bench_${name} PRIVATE VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VL_CORPUS_DIR="${VELLORA_CORPUS_DIR}")
endfunction()
