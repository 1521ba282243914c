// OvalonSaver: the screen saver. The settings dialog comes first, because the play form's constructor
// runs the screen-saver dispatch, which may read the dialog's path or show the dialog.
#include <exception>

#include "app/Application.h"
#include "app/EventGuard.h"
#include "app/TerminationSignals.h"
#include "saver/PlayForm.h"
#include "saver/PropertyForm.h"

int main(int argc, char** argv) {
    ovalon::TApplication app(argc, argv);
    // Ended from outside (SIGTERM, SIGINT, SIGHUP), the saver stops the show, which restores the display
    // mode, and ends normally. Watched before anything can fail: the show may change the mode before the
    // message loop runs (the signal then waits for it), and a signal during the error box of a start-up
    // that failed closes the box and ends the program the same way.
    ovalon::TPlayFrm* shown = nullptr;
    bool ended = false;
    ovalon::TTerminationSignals endSignals([&shown, &ended](int) {
        if (!ovalon::Guarded([&shown] {
                if (shown) shown->EndShow();
            }))
            return;
        ended = true;
        QCoreApplication::exit(0);
    });
    try {
        ovalon::TPropertyFrm propertyFrm;
        ovalon::TPlayFrm playFrm(&propertyFrm);
        shown = &playFrm;
        if (playFrm.ShowMainForm && !playFrm.Terminated()) playFrm.show();
        const int status = app.exec();
        shown = nullptr;
        return status;
    } catch (const std::exception& e) {
        // A failure of the start-up (the project of the show that cannot be loaded) ends the program.
        shown = nullptr;
        if (!ended) ovalon::ShowErrorBox(e);
        return ended ? 0 : 1;
    }
}
