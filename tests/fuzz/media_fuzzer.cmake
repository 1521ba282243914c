# ovalon_media_fuzzer(<name> <reader function>): a libFuzzer target for one picture reader, built in
# the fuzz tree; in the main tree ovalon_fuzzer only registers its test.
function(ovalon_media_fuzzer name reader)
  if(NOT TARGET Qt6::Svg)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Svg)
  endif()
  if(NOT TARGET PkgConfig::OVALON_FUZZ_MEDIA)
    pkg_check_modules(OVALON_FUZZ_MEDIA REQUIRED IMPORTED_TARGET libjpeg libwmf)
  endif()
  find_library(OVALON_FUZZ_EMF2SVG emf2svg REQUIRED)
  ovalon_fuzzer(${name} SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/media_picture_fuzz.cpp FOLDERS values media
    LIBS Qt6::Gui Qt6::Svg PkgConfig::OVALON_FUZZ_MEDIA ${OVALON_FUZZ_EMF2SVG})
  if(TARGET fuzz_${name})
    target_compile_definitions(fuzz_${name} PRIVATE OVALON_FUZZ_READER=${reader})
  endif()
endfunction()
