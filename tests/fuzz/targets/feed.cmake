if(NOT TARGET CURL::libcurl)
  find_package(CURL REQUIRED)
endif()
if(NOT TARGET LibXml2::LibXml2)
  find_package(LibXml2 REQUIRED)
endif()
ovalon_fuzzer(feed SOURCES ${CMAKE_CURRENT_LIST_DIR}/../feed_fuzz.cpp FOLDERS values feed
  LIBS CURL::libcurl LibXml2::LibXml2)
