ovalon_fuzzer(version SOURCES ${CMAKE_CURRENT_LIST_DIR}/../version_fuzz.cpp
  ${OVALON_ENGINE_DIR}/platform/VersionInfo.cpp ${OVALON_ENGINE_DIR}/values/Text.cpp)
