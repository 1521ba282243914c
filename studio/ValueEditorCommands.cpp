// The main window's answer to the value-edit requests of its projects.
#include "studio/MainForm.h"
#include "studio/ValueEditors.h"

namespace ovalon {

void TMainForm::EditParameterValue(TItemParameter& parameter, const std::string& value, std::string& result) {
    if (FValueEditors) FValueEditors->EditParameterValue(parameter, value, result);
}

}   // namespace ovalon
