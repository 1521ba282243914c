# The sources of engine/scene, built by ovalon_module() in CMakeLists.txt beside it.
set(OVALON_SOURCES
  Camera.cpp Camera.h Color.cpp Color.h Coordinates.cpp Coordinates.h LightSource.cpp LightSource.h
  Material.cpp Material.h Scene.cpp Scene.h SceneObject.cpp SceneObject.h SpaceText.cpp SpaceText.h)
