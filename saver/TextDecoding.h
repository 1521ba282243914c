#pragma once
// Engine text (bytes) for Qt: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
#include <QString>
#include <string>

namespace ovalon {

QString DecodeText(const std::string& bytes);

}   // namespace ovalon
