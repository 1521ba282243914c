# The sources of engine/params, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  FlatIndex.h IniFile.cpp IniFile.h ItemParameters.cpp ItemParameters.h)
