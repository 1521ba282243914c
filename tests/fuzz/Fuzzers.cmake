# Included from the main tree: builds tests/fuzz as its own clang project (libFuzzer needs clang)
# and registers one CTest entry per target that fuzzes for a bounded time from its seed corpus.
if(NOT OVALON_BUILD_FUZZERS)
  return()
endif()
find_program(OVALON_CLANGXX clang++)
find_program(OVALON_CLANG clang)
if(NOT OVALON_CLANGXX OR NOT OVALON_CLANG)
  message(STATUS "clang not found: fuzz targets are not built")
  return()
endif()

set(OVALON_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")
set(OVALON_FUZZ_BINARY_DIR ${PROJECT_BINARY_DIR}/fuzz-build)
set(OVALON_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

include(ExternalProject)
ExternalProject_Add(ovalon-fuzzers
  SOURCE_DIR ${OVALON_FUZZ_DIR}
  BINARY_DIR ${OVALON_FUZZ_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${OVALON_CLANG} -DCMAKE_CXX_COMPILER=${OVALON_CLANGXX}
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVALON_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# Each targets/<name>.cmake calls ovalon_fuzzer(); here it only registers the test.
function(ovalon_fuzzer name)
  set(corpus ${OVALON_FUZZ_DIR}/corpus/${name})
  set(work ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${OVALON_FUZZ_DIR}/run-fuzzer ${OVALON_FUZZ_BINARY_DIR}/fuzz_${name}
            ${OVALON_FUZZ_SECONDS} ${work} ${corpus})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600 LABELS fuzz
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

include(${OVALON_FUZZ_DIR}/targets/List.cmake)
foreach(target ${OVALON_FUZZ_TARGETS})
  include(${OVALON_FUZZ_DIR}/targets/${target}.cmake)
endforeach()
