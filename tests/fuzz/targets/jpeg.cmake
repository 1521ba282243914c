include(${CMAKE_CURRENT_LIST_DIR}/../media_fuzzer.cmake)
ovalon_media_fuzzer(jpeg ReadJpeg)
