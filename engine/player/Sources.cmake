# The sources of engine/player; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  DisplayModes.cpp DisplayModes.h Play.cpp Play.h PlayFormLayout.h SyncTimer.cpp SyncTimer.h
  XRandRDisplayModes.cpp)
