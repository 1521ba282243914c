# The sources of engine/app; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  Application.cpp Application.h EventGuard.h)
