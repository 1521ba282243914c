ovalon_fuzzer(textlines SOURCES ${CMAKE_CURRENT_LIST_DIR}/../textlines_fuzz.cpp ${OVALON_ENGINE_DIR}/items/TextLines.cpp)
