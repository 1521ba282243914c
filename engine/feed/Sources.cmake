# The sources of engine/feed; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  CurlLibrary.cpp CurlLibrary.h FeedDocument.cpp FeedDocument.h FeedReader.cpp FeedReader.h HtmlText.cpp HtmlText.h HttpClient.cpp
  HttpClient.h)
