// OvalonStudio: the authoring program. The application object sets the number format up before any window
// exists; the main window's creation runs the start-up (settings, frames, splash, or the play of a project
// named on the command line); then the remaining windows are created and the message loop runs until the
// main window closes.
#include <exception>

#include <QTimer>

#include "app/Application.h"
#include "app/TerminationSignals.h"
#include "studio/MainForm.h"

int main(int argc, char** argv) {
    ovalon::TApplication app(argc, argv);
    // Ended from outside (SIGTERM, SIGINT, SIGHUP), the studio stops the show, which gives the display
    // mode back, writes its settings and ends normally, without a save prompt. Watched before anything
    // can fail: a signal during the start-up (its splash or its error box) ends that wait, and the program
    // ends as soon as the main window exists.
    ovalon::TMainForm* running = nullptr;
    bool ended = false;
    ovalon::TTerminationSignals endSignals([&running, &ended](int) {
        ended = true;
        if (running) running->EndFromOutside();
        QCoreApplication::exit(0);
    });
    try {
        ovalon::TMainForm mainForm;
        mainForm.CreateApplicationWindows();
        if (ended) {
            mainForm.EndFromOutside();
            return 0;
        }
        // A failed start-up was shown in the error box: the message loop ends as soon as it would start.
        if (mainForm.Terminated()) return 1;
        running = &mainForm;
        // The loop ends when the main window has closed, also when it was never shown (a play started from
        // the command line), once no message box is still waiting for the user (a play's failure shows its
        // message after the stop that closed the window).
        QTimer quit;
        quit.setInterval(20);
        QObject::connect(&quit, &QTimer::timeout, [&quit] {
            if (QApplication::activeModalWidget()) return;
            quit.stop();
            QCoreApplication::exit(0);
        });
        QObject::connect(&mainForm, &ovalon::TMainForm::Closed, &quit, [&quit] { quit.start(); });
        if (mainForm.ShowMainForm) mainForm.show();
        const int status = app.exec();
        running = nullptr;
        return status;
    } catch (const std::exception& e) {
        running = nullptr;
        if (!ended) ovalon::ShowErrorBox(e);
        return ended ? 0 : 1;
    }
}
