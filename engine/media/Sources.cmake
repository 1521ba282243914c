# The sources of engine/media; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  DibReader.cpp EmfReader.cpp IcoReader.cpp IsolatedRun.cpp IsolatedRun.h JpegReader.cpp MetafileText.cpp
  MetafileText.h PictureLoader.cpp
  PictureLoader.h PictureReaders.h SvgRaster.cpp WmfReader.cpp)
