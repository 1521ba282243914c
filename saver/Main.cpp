// OvalonSaver: the screen saver. The settings dialog comes first, because the play form's constructor
// runs the screen-saver dispatch, which may read the dialog's path or show the dialog.
#include <exception>
#include <memory>

#include "app/Application.h"
#include "app/EventGuard.h"
#include "saver/PlayForm.h"
#include "saver/PropertyForm.h"
#include "saver/TerminationSignals.h"

int main(int argc, char** argv) {
    std::unique_ptr<ovalon::TApplication> app;
    try {
        app = std::make_unique<ovalon::TApplication>(argc, argv);
        // Ended from outside (SIGTERM, SIGINT, SIGHUP), the saver stops the show, which restores the
        // display mode, and ends normally. Watched from the start: the show may change the mode before
        // the message loop runs, and the signal then waits for it.
        ovalon::TPlayFrm* shown = nullptr;
        ovalon::TTerminationSignals endSignals([&shown](int) {
            if (ovalon::Guarded([&shown] {
                    if (shown) shown->EndShow();
                }))
                QCoreApplication::exit(0);
        });
        ovalon::TPropertyFrm propertyFrm;
        ovalon::TPlayFrm playFrm(&propertyFrm);
        shown = &playFrm;
        if (playFrm.ShowMainForm && !playFrm.Terminated()) playFrm.show();
        return app->exec();
    } catch (const std::exception& e) {
        // A failure of the start-up (the project of the show that cannot be loaded) ends the program.
        if (app) ovalon::ShowErrorBox(e);
        return 1;
    }
}
