// OvalonSaver: the screen saver. The settings dialog comes first, because the play form's constructor
// runs the screen-saver dispatch, which may read the dialog's path or show the dialog.
#include <QApplication>
#include <QMessageBox>
#include <cfenv>
#include <clocale>
#include <exception>
#include <memory>

#include "platform/VersionInfo.h"
#include "saver/PlayForm.h"
#include "saver/PropertyForm.h"
#include "saver/TextDecoding.h"

namespace {

// The program's one error box.
void ShowErrorBox(const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), ovalon::DecodeText(error.what()),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

// A failure that leaves an event handler (a player step during the show) is shown in the error box and
// the message loop goes on, the stopped show still on screen until a close attempt ends it; letting it
// unwind through Qt's event loop would end the program instead.
class TSaverApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowErrorBox(error);
            return false;
        }
    }
};

}   // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QApplication> app;
    try {
        app = std::make_unique<TSaverApplication>(argc, argv);
        // Every floating-point exception stays masked (the default on Linux); numbers never follow the locale.
        std::feclearexcept(FE_ALL_EXCEPT);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setApplicationName(ovalon::DecodeText(ovalon::GetProgramProductName()));

        ovalon::TPropertyFrm propertyFrm;
        ovalon::TPlayFrm playFrm(&propertyFrm);
        if (playFrm.ShowMainForm && !playFrm.Terminated()) playFrm.show();
        return app->exec();
    } catch (const std::exception& e) {
        if (app) ShowErrorBox(e);
        return 1;
    }
}
