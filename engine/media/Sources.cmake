# The sources of engine/media, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  DibReader.cpp EmfReader.cpp IcoReader.cpp IsolatedRun.cpp IsolatedRun.h JpegReader.cpp MetafileText.cpp
  MetafileText.h PictureLoader.cpp
  PictureLoader.h PictureReaders.h SvgRaster.cpp WmfReader.cpp)
