// OvalonStudio: the authoring program. The application object sets the number format up before any window
// exists; the main window's creation runs the start-up (settings, frames, splash); then the remaining
// windows are created and the message loop runs until the main window closes.
#include <exception>
#include <memory>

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
        if (mainForm.ShowMainForm) mainForm.show();
        return app->exec();
    } catch (const std::exception& e) {
        if (app) ovalon::ShowErrorBox(e);
        return 1;
    }
}
