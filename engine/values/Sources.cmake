# The sources of engine/values, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  Exception.cpp Exception.h RgbaImage.h Text.cpp Text.h ValueTexts.cpp ValueTexts.h ValueTypes.h)
