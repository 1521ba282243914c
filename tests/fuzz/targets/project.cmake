# The project loader: settings, the item index and every item kind's rows; the items are started, so text
# files and pictures are read (through a temporary folder of its own).
if(NOT TARGET Qt6::OpenGLWidgets)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Svg)
endif()
if(NOT TARGET PkgConfig::OVALON_FUZZ_PROJECT)
  pkg_check_modules(OVALON_FUZZ_PROJECT REQUIRED IMPORTED_TARGET epoxy egl glu freetype2 fontconfig libjpeg libwmf)
endif()
if(NOT TARGET CURL::libcurl)
  find_package(CURL REQUIRED)
endif()
if(NOT TARGET LibXml2::LibXml2)
  find_package(LibXml2 REQUIRED)
endif()
if(NOT TARGET glm::glm)
  find_package(glm REQUIRED)
endif()
find_library(OVALON_FUZZ_PROJECT_EMF2SVG emf2svg REQUIRED)
ovalon_fuzzer(project SOURCES ${CMAKE_CURRENT_LIST_DIR}/../project_fuzz.cpp ${OVALON_ENGINE_DIR}/platform/Clock.cpp
  ${OVALON_ENGINE_DIR}/platform/FileAccess.cpp ${OVALON_ENGINE_DIR}/platform/FileLocation.cpp
  ${OVALON_ENGINE_DIR}/platform/QtText.cpp ${OVALON_ENGINE_DIR}/platform/VersionInfo.cpp
  FOLDERS values params media scene render feed project items app
  LIBS Qt6::Widgets Qt6::OpenGL Qt6::OpenGLWidgets Qt6::Svg PkgConfig::OVALON_FUZZ_PROJECT CURL::libcurl
       LibXml2::LibXml2 glm::glm ${OVALON_FUZZ_PROJECT_EMF2SVG})
