# Shared build helpers.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Qt is found once for the whole tree so that every target can use moc.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Svg Test)

set(OVALON_ENGINE_DIR ${PROJECT_SOURCE_DIR}/engine)
set(OVALON_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# ovalon_module(<name> [LIBS <targets...>])
# Builds the sources that engine/<name>/Sources.cmake lists into the static library ovalon-<name>, also
# named ovalon::<name>. Its headers are included as "<name>/X.h" through an include root that holds this one
# folder, so a folder reaches the headers of what it links (directly or through its dependencies) and no
# other: a missing dependency shows as a missing header, not as a link error somewhere else.
function(ovalon_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  include(${CMAKE_CURRENT_SOURCE_DIR}/Sources.cmake)
  add_library(ovalon-${name} STATIC ${OVALON_SOURCES})
  add_library(ovalon::${name} ALIAS ovalon-${name})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(ovalon-${name} PUBLIC ${root})
  target_compile_options(ovalon-${name} PRIVATE ${OVALON_WARNINGS})
  set_target_properties(ovalon-${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
  if(ARG_LIBS)
    target_link_libraries(ovalon-${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# ovalon_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [LABELS <labels...>] [TIMEOUT <s>])
# A GoogleTest executable registered as one CTest entry.
function(ovalon_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${OVALON_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # A test source that defines its own main() (to create a QApplication, say) overrides gtest_main.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "OVALON_SOURCE_DIR=${PROJECT_SOURCE_DIR};OVALON_BINARY_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # Suites labelled x11 show real windows on the test run's one X server: which window is active, where a
  # window is centred and the screen's mode are shared, so these suites run one at a time.
  if("x11" IN_LIST ARG_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-display)
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake)
