# The sources of engine/project, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  Project.cpp Project.h ProjectFile.cpp ProjectFile.h)
