# The sources of engine/media, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  ConverterProtocol.cpp ConverterProtocol.h ConverterRun.cpp ConverterRun.h DibReader.cpp EmfReader.cpp IcoReader.cpp JpegReader.cpp
  MetafileRecords.h PictureLoader.cpp
  PictureLoader.h PictureReaders.h WmfReader.cpp)
