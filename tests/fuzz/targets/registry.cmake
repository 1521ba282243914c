ovalon_fuzzer(registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/../registry_fuzz.cpp
  ${OVALON_ENGINE_DIR}/platform/RegistryHive.cpp)
