# The sources of engine/project; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  Project.cpp Project.h ProjectFile.cpp ProjectFile.h)
