#pragma once
// The studio's answer to a project's value-edit request: the editor that suits the parameter's type (an
// input box for strings, numbers, floats and booleans, the coordinate picker for directions, positions and
// sizes, the font, open-file and colour dialogs), each giving back the current value when cancelled.
#include <functional>
#include <optional>
#include <string>

namespace ovalon {

class TItemParameter;
class TXYZEditForm;

class TValueEditors {
public:
    // The picker is the studio's one coordinate picker; not owned.
    explicit TValueEditors(TXYZEditForm& picker);

    // The handler of every project's OnEditParameter: result receives the edited text for the types 0 to 9,
    // and is left as it is above 9.
    void EditParameterValue(TItemParameter& parameter, const std::string& value, std::string& result);

    // The editors, replaceable by tests. The input box gives the text typed, or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                             const std::string& value)>
        InputBox;
    std::function<std::string(const std::string& title, const std::string& value)> FontEditor;
    std::function<std::string(const std::string& title, const std::string& value)> FileNameEditor;
    std::function<std::string(const std::string& title, const std::string& value)> ColorEditor;

private:
    TXYZEditForm& FPicker;
};

// The platform's modal text prompt over the active window: the title, the prompt above one field preset
// with the value, OK and Cancel; nothing when cancelled or closed.
std::optional<std::string> ShowInputBox(const std::string& title, const std::string& prompt,
                                        const std::string& value);

}   // namespace ovalon
