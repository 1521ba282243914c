#pragma once
// Engine text where it meets Qt: bytes shown as UTF-8 when valid, else as Windows-1252, and turned back
// into the same bytes when the user left them unchanged.
#include <string>

#include <QString>

namespace ovalon {

QString DecodeText(const std::string& bytes);
// The original bytes when text still reads as they do (a Windows-1252 name stays as stored), else UTF-8.
std::string EncodeText(const QString& text, const std::string& original = std::string());

}   // namespace ovalon
