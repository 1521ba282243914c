/*
 * Converts engine bytes to a QString through DecodeEngineText and back, returning the original
 * bytes when the decoded text is unchanged, else UTF-8.
 */
#include "platform/QtText.h"

#include "values/Text.h"

namespace ovalon {

QString DecodeText(const std::string& bytes) {
    const std::u32string chars = DecodeEngineText(bytes);
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

std::string EncodeText(const QString& text, const std::string& original) {
    if (!original.empty() && text == DecodeText(original)) return original;
    return text.toStdString();
}

}   // namespace ovalon
