# The sources of engine/values; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  Exception.cpp Exception.h RgbaImage.h Text.cpp Text.h ValueTexts.cpp ValueTexts.h ValueTypes.h)
