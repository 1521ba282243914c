#include "dialogs/ValueDialogs.h"

#include <utility>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPointer>
#include <QStringDecoder>

#include "values/ValueTexts.h"

namespace ovalon {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F (0 where the code page has no character).
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Engine text is bytes: UTF-8 when it is valid UTF-8, else Windows-1252.
QString DecodeText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    text.clear();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t code = (byte >= 0x80 && byte < 0xA0) ? Cp1252High[byte - 0x80] : byte;
        text += QChar(code ? code : byte);
    }
    return text;
}

// Back to bytes: the original bytes when the text did not change, so that a Windows-1252 name stays as stored.
std::string EncodeText(const QString& text, const std::string& original) {
    if (text == DecodeText(original)) return original;
    return text.toStdString();
}

// A dialog without an owner object: freed when the call ends, also when its parent window went away first.
template <class Dialog>
class TModalDialog {
public:
    TModalDialog() : Widget(new Dialog(QApplication::activeWindow())) {}
    ~TModalDialog() { delete Widget.data(); }
    TModalDialog(const TModalDialog&) = delete;
    TModalDialog& operator=(const TModalDialog&) = delete;
    Dialog* operator->() const { return Widget.data(); }
    // False when cancelled (or when the dialog was destroyed while open).
    bool Execute() { return Widget->exec() == QDialog::Accepted && Widget; }

private:
    QPointer<Dialog> Widget;
};

}   // namespace

std::string EditFontText(const std::string& title, const std::string& value) {
    const TFont current = TextToFont(value);
    QFont initial(DecodeText(current.Name));
    if (current.Size > 0)
        initial.setPointSize(current.Size);
    else if (current.Size < 0)
        initial.setPixelSize(-current.Size);   // a negative size is a height in pixels

    TModalDialog<QFontDialog> dialog;
    dialog->setCurrentFont(initial);
    if (!dialog.Execute()) return value;

    const QFont chosen = dialog->selectedFont();
    TFont result;
    result.Name = EncodeText(chosen.family(), current.Name);
    result.Size = chosen.pointSize() > 0 ? chosen.pointSize() : -chosen.pixelSize();
    return FontToText(result);
}

std::string EditColorText(const std::string& title, const std::string& value) {
    const std::string current = value.empty() ? std::string("#000000") : value;
    const TColor color = TextToColor(current);

    // Custom colours are shared by all colour dialogs of the program: start every dialog with none set.
    for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, QColor(Qt::white));
    TModalDialog<QColorDialog> dialog;
    // Qt's own dialog always shows the custom-colour part; a platform dialog might not.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setCurrentColor(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    if (!dialog.Execute()) return current;

    const QColor chosen = dialog->selectedColor();
    return ColorToText(static_cast<TColor>(chosen.red()) | static_cast<TColor>(chosen.green()) << 8 |
                       static_cast<TColor>(chosen.blue()) << 16);
}

std::string EditFileNameText(const std::string& title, const std::string& value) {
    TModalDialog<QFileDialog> dialog;
    dialog->setWindowTitle(DecodeText(title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!value.empty()) dialog->selectFile(DecodeText(value));
    if (!dialog.Execute()) return value;

    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return value;
    return EncodeText(QFileInfo(files.first()).absoluteFilePath(), value);
}

}   // namespace ovalon
