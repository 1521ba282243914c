# The sources of engine/dialogs, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  ValueDialogs.cpp ValueDialogs.h)
