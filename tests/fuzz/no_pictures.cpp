// The picture loader for fuzz targets that lay out text without reading pictures: every file is missing.
#include "media/PictureLoader.h"
#include "values/Exception.h"

namespace ovalon {

TPictureImage LoadPicture(const std::string& fileName) {
    throw Exception(Format("Could not open file: %s", fileName.c_str()));
}

}   // namespace ovalon
