// OvalonSaver: the screen saver. The settings dialog comes first, because the play form's constructor
// runs the screen-saver dispatch, which may read the dialog's path or show the dialog.
#include <exception>
#include <memory>

#include "app/Application.h"
#include "saver/PlayForm.h"
#include "saver/PropertyForm.h"

int main(int argc, char** argv) {
    std::unique_ptr<ovalon::TApplication> app;
    try {
        app = std::make_unique<ovalon::TApplication>(argc, argv);
        ovalon::TPropertyFrm propertyFrm;
        ovalon::TPlayFrm playFrm(&propertyFrm);
        if (playFrm.ShowMainForm && !playFrm.Terminated()) playFrm.show();
        return app->exec();
    } catch (const std::exception& e) {
        // A failure of the start-up (the project of the show that cannot be loaded) ends the program.
        if (app) ovalon::ShowErrorBox(e);
        return 1;
    }
}
