pkg_check_modules(FUZZ_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FUZZ_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FUZZ_GLU REQUIRED IMPORTED_TARGET glu)
if(NOT TARGET glm::glm)
  find_package(glm REQUIRED)
endif()
ovalon_fuzzer(text_layout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../text_layout_fuzz.cpp
          ${OVALON_ENGINE_DIR}/render/TextOutlines.cpp
          # The scene's textures: no picture is read here.
          ${CMAKE_CURRENT_LIST_DIR}/../no_pictures.cpp
  FOLDERS values scene
  LIBS PkgConfig::FUZZ_FREETYPE PkgConfig::FUZZ_FONTCONFIG PkgConfig::FUZZ_GLU glm::glm)
