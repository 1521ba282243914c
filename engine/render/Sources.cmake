# The sources of engine/render; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  GLObjects.h MemoryViewer.cpp MemoryViewer.h OffscreenContext.cpp OffscreenContext.h Renderer.cpp Renderer.h
  SceneBuffer.h SceneViewer.cpp SceneViewer.h TextOutlines.cpp TextOutlines.h)
