ovalon_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ini_fuzz.cpp ${OVALON_ENGINE_DIR}/platform/FileAccess.cpp
  FOLDERS values params)
