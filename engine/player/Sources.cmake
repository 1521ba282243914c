# The sources of engine/player, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  DisplayModes.cpp DisplayModes.h Play.cpp Play.h PlayFormLayout.h SyncTimer.cpp SyncTimer.h
  XRandRDisplayModes.cpp)
