# The sources of engine/dialogs; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  ValueDialogs.cpp ValueDialogs.h)
