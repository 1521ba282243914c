#include "dialogs/ValueDialogs.h"

#include <utility>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPointer>

#include "platform/QtText.h"
#include "values/ValueTexts.h"

namespace ovalon {

namespace {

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
