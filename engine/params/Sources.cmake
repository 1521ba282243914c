# The sources of engine/params; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  FlatIndex.h IniFile.cpp IniFile.h ItemParameters.cpp ItemParameters.h)
