# The sources of engine/feed, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  CurlLibrary.cpp CurlLibrary.h FeedDocument.cpp FeedDocument.h FeedReader.cpp FeedReader.h HtmlText.cpp HtmlText.h HttpClient.cpp
  HttpClient.h)
