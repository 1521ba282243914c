# The sources of engine/app, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  Application.cpp Application.h
  DialogKeyboard.cpp DialogKeyboard.h
  EventGuard.h
  TerminationSignals.cpp TerminationSignals.h)
