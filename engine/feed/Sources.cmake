# The sources of engine/feed; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  FeedReader.cpp FeedReader.h HttpClient.cpp HttpClient.h)
