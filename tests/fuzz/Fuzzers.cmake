# Included from the main tree: configures this same source tree a second time as the fuzz tree (libFuzzer
# needs clang), with the sanitizers in the compile and link flags of everything it builds, and registers
# one CTest entry per target that fuzzes for a bounded time from its seed corpus. The fuzz tree builds the
# engine through engine/CMakeLists.txt, as here, and then only the fuzz targets (OVALON_FUZZ_TREE).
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
# Coverage for libFuzzer on every object; libFuzzer's own main only in the fuzz targets (CMakeLists.txt).
set(OVALON_FUZZ_COMPILE_FLAGS
  "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
set(OVALON_FUZZ_LINK_FLAGS "-fsanitize=address,undefined")

include(ExternalProject)
ExternalProject_Add(ovalon-fuzzers
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${OVALON_FUZZ_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVALON_FUZZ_TREE=ON
  CMAKE_CACHE_ARGS
    -DCMAKE_C_COMPILER:FILEPATH=${OVALON_CLANG}
    -DCMAKE_CXX_COMPILER:FILEPATH=${OVALON_CLANGXX}
    -DCMAKE_C_COMPILER_LAUNCHER:STRING=${CMAKE_C_COMPILER_LAUNCHER}
    -DCMAKE_CXX_COMPILER_LAUNCHER:STRING=${CMAKE_CXX_COMPILER_LAUNCHER}
    -DCMAKE_C_FLAGS:STRING=${OVALON_FUZZ_COMPILE_FLAGS}
    -DCMAKE_CXX_FLAGS:STRING=${OVALON_FUZZ_COMPILE_FLAGS}
    -DCMAKE_EXE_LINKER_FLAGS:STRING=${OVALON_FUZZ_LINK_FLAGS}
    -DCMAKE_SHARED_LINKER_FLAGS:STRING=${OVALON_FUZZ_LINK_FLAGS}
    -DCMAKE_MODULE_LINKER_FLAGS:STRING=${OVALON_FUZZ_LINK_FLAGS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# Targets.cmake names the targets; here each becomes a test.
function(ovalon_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${name})
  endif()
  set(corpus ${OVALON_FUZZ_DIR}/corpus/${ARG_CORPUS})
  set(work ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${OVALON_FUZZ_DIR}/run-fuzzer ${OVALON_FUZZ_BINARY_DIR}/fuzz_${name}
            ${OVALON_FUZZ_SECONDS} ${work} ${corpus})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600 LABELS fuzz
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
include(${OVALON_FUZZ_DIR}/Targets.cmake)

# The project target keeps a relative corpus folder and the logs of its jobs.
add_test(NAME fuzz_project_folders
  COMMAND ${OVALON_FUZZ_DIR}/check-project-folders ${OVALON_FUZZ_BINARY_DIR}/fuzz_project
          ${OVALON_FUZZ_DIR}/corpus/project ${PROJECT_BINARY_DIR}/fuzz-folders)
set_tests_properties(fuzz_project_folders PROPERTIES TIMEOUT 300 LABELS fuzz
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
