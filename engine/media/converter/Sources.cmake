# The sources of the metafile converter's library (the program adds Main.cpp).
set(OVALON_SOURCES EmfDrawing.cpp MetafileDrawing.h MetafileText.cpp MetafileText.h SvgRaster.cpp WmfDrawing.cpp)
