# The sources of engine/items, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  BaseProjectItem.cpp BaseProjectItem.h FeedProjectItem.cpp FeedProjectItem.h ItemHost.h ItemRows.h
  PictureProjectItem.cpp PictureProjectItem.h ProcessRepeater.cpp ProcessRepeater.h ProjectItemFactory.cpp
  ProjectItemFactory.h SleepProjectItem.cpp SleepProjectItem.h StaticTextProjectItem.cpp
  StaticTextProjectItem.h TextFileProjectItem.cpp TextFileProjectItem.h TextLines.cpp TextLines.h
  TextProjectItem.cpp TextProjectItem.h)
