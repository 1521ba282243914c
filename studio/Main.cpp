// OvalonStudio: the authoring program. The application object sets the number format up before any window
// exists; the main window's creation runs the start-up (settings, frames, splash, or the play of a project
// named on the command line); then the remaining windows are created and the message loop runs until the
// main window closes.
#include <exception>
#include <memory>

#include <QTimer>

#include "app/Application.h"
#include "studio/MainForm.h"

int main(int argc, char** argv) {
    std::unique_ptr<ovalon::TApplication> app;
    try {
        app = std::make_unique<ovalon::TApplication>(argc, argv);
        ovalon::TMainForm mainForm;
        mainForm.CreateApplicationWindows();
        // A failed start-up was shown in the error box: the message loop ends as soon as it would start.
        if (mainForm.Terminated()) return 1;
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
        return app->exec();
    } catch (const std::exception& e) {
        if (app) ovalon::ShowErrorBox(e);
        return 1;
    }
}
