pkg_check_modules(FUZZ_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FUZZ_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FUZZ_GLU REQUIRED IMPORTED_TARGET glu)
# The scene reads textures through the picture loader.
if(NOT TARGET Qt6::Svg)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Svg)
endif()
pkg_check_modules(FUZZ_TEXT_MEDIA REQUIRED IMPORTED_TARGET libjpeg libwmf)
find_library(FUZZ_TEXT_EMF2SVG emf2svg REQUIRED)
if(NOT TARGET glm::glm)
  find_package(glm REQUIRED)
endif()
ovalon_fuzzer(text_layout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../text_layout_fuzz.cpp
          ${OVALON_ENGINE_DIR}/render/TextOutlines.cpp
  FOLDERS values media scene
  LIBS PkgConfig::FUZZ_FREETYPE PkgConfig::FUZZ_FONTCONFIG PkgConfig::FUZZ_GLU glm::glm Qt6::Gui Qt6::Svg
       PkgConfig::FUZZ_TEXT_MEDIA ${FUZZ_TEXT_EMF2SVG})
