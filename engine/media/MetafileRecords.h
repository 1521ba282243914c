#pragma once
// The record checks of the metafile readers: the loader runs them before it starts the converter, and
// the converter again on what it is handed, before any record reaches libwmf or libemf2svg.
#include "media/PictureReaders.h"

#include <cstddef>

namespace ovalon::picture_detail {

inline constexpr const char* Wmf = "WMF";
inline constexpr const char* Emf = "EMF";

struct TWmfLayout {
    bool Placeable = false;
    double WidthInches = 0, HeightInches = 0;
    std::size_t Length = 0;   // bytes up to and including the end record
};

// The header must be sound and the records must stay inside the file, none larger than the header's
// largest record, up to the end record; bitmaps inside records must be ones our own reader accepts.
TWmfLayout CheckWmfRecords(const TPictureInput& input);

struct TEmfLayout {
    std::size_t Length = 0;   // bytes up to and including EMR_EOF
    bool DropPixelFormat = false;   // the header's pixel format lies outside the header
};

// The record chain must start with the header, stay inside the file and end with EMR_EOF, and the
// records whose contents the converter follows by offset must be whole.
TEmfLayout CheckEmfRecords(const TPictureInput& input);

}   // namespace ovalon::picture_detail
