# The sources of engine/render, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  GLObjects.h MemoryViewer.cpp MemoryViewer.h OffscreenContext.cpp OffscreenContext.h Renderer.cpp Renderer.h
  SceneBuffer.h SceneViewer.cpp SceneViewer.h TextOutlines.cpp TextOutlines.h)
