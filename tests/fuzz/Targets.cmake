# The fuzz targets: the source of each and the engine libraries it links. Read by both trees: the fuzz tree
# builds them (CMakeLists.txt here), the main tree registers one CTest entry each (Fuzzers.cmake). A target's
# seed corpus is corpus/<name>, or corpus/<CORPUS> when it shares another target's.
foreach(picture bmp:ReadBmp:CheckBmpHeader emf:ReadEmf ico:ReadIco:CheckIcoHeader jpeg:ReadJpeg:CheckJpegHeader
        wmf:ReadWmf)
  string(REPLACE ":" ";" picture ${picture})
  list(GET picture 0 name)
  list(GET picture 1 reader)
  set(defines OVALON_FUZZ_READER=${reader})
  list(LENGTH picture parts)
  if(parts GREATER 2)
    list(GET picture 2 check)
    list(APPEND defines OVALON_FUZZ_HEADER_CHECK=${check})
  endif()
  ovalon_fuzzer(${name} SOURCES media_picture_fuzz.cpp LIBS ovalon::media DEFINES ${defines})
endforeach()
# The converter program's drawing, called in this process, from the readers' seeds.
foreach(format wmf:ConvertWmf emf:ConvertEmf)
  string(REPLACE ":" ";" format ${format})
  list(GET format 0 name)
  list(GET format 1 convert)
  ovalon_fuzzer(${name}_drawing SOURCES metafile_drawing_fuzz.cpp LIBS ovalon::converter CORPUS ${name}
    DEFINES OVALON_FUZZ_CONVERT=${convert})
endforeach()
ovalon_fuzzer(feed SOURCES feed_fuzz.cpp LIBS ovalon::feed)
ovalon_fuzzer(ini SOURCES ini_fuzz.cpp LIBS ovalon::params)
ovalon_fuzzer(project SOURCES project_fuzz.cpp LIBS ovalon::project ovalon::items)
ovalon_fuzzer(registry SOURCES registry_fuzz.cpp LIBS ovalon::platform)
ovalon_fuzzer(text_layout SOURCES text_layout_fuzz.cpp LIBS ovalon::render)
ovalon_fuzzer(textlines SOURCES textlines_fuzz.cpp LIBS ovalon::items)
ovalon_fuzzer(values SOURCES values_fuzz.cpp LIBS ovalon::values)
ovalon_fuzzer(version SOURCES version_fuzz.cpp LIBS ovalon::platform)
