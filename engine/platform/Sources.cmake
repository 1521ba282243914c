# The sources of engine/platform, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  Clock.cpp Clock.h CursorControl.cpp CursorControl.h EndRequest.cpp EndRequest.h FileAccess.cpp FileAccess.h FileLocation.cpp FileLocation.h
  ForeignWindow.cpp ForeignWindow.h InstanceLock.cpp InstanceLock.h QtText.cpp QtText.h Registry.cpp Registry.h
  RegistryHive.cpp RegistryHive.h RuntimeLibrary.cpp RuntimeLibrary.h SettingsKey.cpp SettingsKey.h VersionInfo.cpp
  VersionInfo.h)
