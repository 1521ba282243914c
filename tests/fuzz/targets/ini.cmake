ovalon_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ini_fuzz.cpp FOLDERS values params)
