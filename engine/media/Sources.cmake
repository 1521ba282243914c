# The sources of engine/media; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  ConverterProtocol.h ConverterRun.cpp ConverterRun.h DibReader.cpp EmfReader.cpp IcoReader.cpp JpegReader.cpp
  MetafileRecords.h PictureLoader.cpp
  PictureLoader.h PictureReaders.h WmfReader.cpp)
