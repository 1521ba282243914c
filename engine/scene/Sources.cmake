# The sources of engine/scene; read by the engine build and by the fuzz targets that compile this folder.
set(OVALON_SOURCES
  Camera.cpp Camera.h Color.cpp Color.h Coordinates.cpp Coordinates.h LightSource.cpp LightSource.h
  Material.cpp Material.h Scene.cpp Scene.h SceneObject.cpp SceneObject.h SpaceText.cpp SpaceText.h)
