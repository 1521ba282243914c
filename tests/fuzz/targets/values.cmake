ovalon_fuzzer(values SOURCES ${CMAKE_CURRENT_LIST_DIR}/../values_fuzz.cpp FOLDERS values)
