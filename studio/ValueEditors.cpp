#include "studio/ValueEditors.h"

#include <algorithm>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include "dialogs/ValueDialogs.h"
#include "params/ItemParameters.h"
#include "platform/QtText.h"
#include "project/Project.h"
#include "studio/XYZEditForm.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

// Room beside a window's caption for its icon and buttons, as title bars draw them.
constexpr int TitleBarExtra = 160;
// The field shows at least this many average characters, and a long value up to this share of the screen.
constexpr int FieldCharacters = 40;
constexpr double FieldScreenShare = 0.6;

// Wide enough for the whole caption and for enough of a long value to edit it, within the screen.
void SizeInputBox(QInputDialog& box, const QString& title, const QString& value) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    QLineEdit* field = box.findChild<QLineEdit*>();
    const QFontMetrics metrics = field ? field->fontMetrics() : box.fontMetrics();
    const int valueWidth = metrics.horizontalAdvance(value) + 2 * metrics.averageCharWidth();
    const int fieldWidth = std::clamp(valueWidth, FieldCharacters * metrics.averageCharWidth(),
                                      static_cast<int>(screenWidth * FieldScreenShare));
    if (field) field->setMinimumWidth(fieldWidth);
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title) + TitleBarExtra;
    box.setMinimumWidth(std::min(titleWidth, screenWidth));
}

}   // namespace

std::optional<std::string> ShowInputBox(const std::string& title, const std::string& prompt,
                                        const std::string& value) {
    // Freed when the call ends, also when its parent window went away while it was open.
    QPointer<QInputDialog> box = new QInputDialog(QApplication::activeWindow());
    box->setWindowTitle(DecodeText(title));
    box->setLabelText(DecodeText(prompt));
    box->setTextValue(DecodeText(value));
    SizeInputBox(*box, box->windowTitle(), box->textValue());
    const bool accepted = box->exec() == QDialog::Accepted && box;
    std::optional<std::string> typed;
    if (accepted) typed = EncodeText(box->textValue(), value);
    delete box.data();
    return typed;
}

TValueEditors::TValueEditors(TXYZEditForm& picker)
    : InputBox(ShowInputBox), FontEditor(EditFontText), FileNameEditor(EditFileNameText),
      ColorEditor(EditColorText), FPicker(picker) {}

void TValueEditors::EditParameterValue(TItemParameter& parameter, const std::string& value,
                                       std::string& result) {
    const unsigned type = parameter.ParameterType;
    if (type >= ParameterTypeNames.size()) return;
    const std::string typeName = ParameterTypeNames[type];
    const std::string caption = Format("%s of %s", parameter.Name.c_str(), parameter.Section.c_str());
    const std::string prompt = Format("Type a %s:", typeName.c_str());
    const char* name = parameter.Name.c_str();
    const char* section = parameter.Section.c_str();
    switch (type) {
    case ptString:
    case ptNumber:
    case ptFloat:
        result = InputBox(caption, prompt, value).value_or(value);
        break;
    case ptBoolean:
        result = InputBox(parameter.Section, "Type a boolean where 0 is false and 1 is true:", value)
                     .value_or(value);
        break;
    case ptDirection:
    case ptPosition:
    case ptSize: {
        // The picker looks from where the project's camera stands; a parameter without a project lends
        // the picker its own camera, so that the view stays as the last use left it.
        auto* project = dynamic_cast<TProject*>(parameter.Owner);
        const TGLCamera& camera = project && project->Camera ? *project->Camera : FPicker.GLCamera();
        FPicker.EditCoordinates(camera, static_cast<int>(type), caption, prompt, value, result);
        break;
    }
    case ptFont:
        result = FontEditor(Format("Specify the %s of %s", name, section), value);
        break;
    case ptFilePath:
        result = FileNameEditor(Format("Open %s of %s", name, section), value);
        break;
    case ptColor:
        result = ColorEditor(Format("Specify the %s of %s", name, section), value);
        break;
    default:
        break;
    }
}

}   // namespace ovalon
