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

int main(int argc, char** argv) {
    std::unique_ptr<QApplication> app;
    try {
        app = std::make_unique<QApplication>(argc, argv);
        // Every floating-point exception stays masked (the default on Linux); numbers never follow the locale.
        std::feclearexcept(FE_ALL_EXCEPT);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setApplicationName(ovalon::DecodeText(ovalon::GetProgramProductName()));

        ovalon::TPropertyFrm propertyFrm;
        ovalon::TPlayFrm playFrm(&propertyFrm);
        if (playFrm.ShowMainForm && !playFrm.Terminated())
            playFrm.show();
        return app->exec();
    } catch (const std::exception& e) {
        if (app) {
            QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), ovalon::DecodeText(e.what()),
                            QMessageBox::Ok);
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            box.exec();
        }
        return 1;
    }
}
