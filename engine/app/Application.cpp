/*
 * Shows failures in the standard error box and sets up the application object. A handler kept in a
 * function-local static replaces the modal box when set; otherwise a critical message box opens.
 * ShowErrorBoxAfterEvent queues the showing to the event loop, rethrowing the stored exception
 * there to reach the std::exception again. TApplication's constructor puts the number format back
 * after QApplication's set-up, names the application and installs the keyboard filter.
 */
#include "app/Application.h"

#include <cfenv>
#include <clocale>

#include <QMessageBox>

#include "app/DialogKeyboard.h"
#include "app/EventGuard.h"
#include "platform/QtText.h"
#include "platform/VersionInfo.h"

namespace ovalon {

namespace {

// Built on first use, so a handler can be set before or after any other static is initialised.
TErrorBoxHandler& ErrorBoxHandler() {
    static TErrorBoxHandler handler;
    return handler;
}

}   // namespace

void ShowErrorBox(const std::exception& error) {
    if (const TErrorBoxHandler& handler = ErrorBoxHandler()) {
        handler(error);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), DecodeText(error.what()),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void ShowErrorBoxAfterEvent(std::exception_ptr error) {
    const auto show = [error] {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            ShowErrorBox(failure);
        }
    };
    // Without an application object there is no event loop to queue to, so the box is shown in
    // this call.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler) {
    // The stored handler is moved out first, then overwritten, so the caller gets exactly what was
    // in force.
    TErrorBoxHandler previous = std::move(ErrorBoxHandler());
    ErrorBoxHandler() = std::move(handler);
    return previous;
}

void SetUpNumberFormat() {
    // Every floating-point exception stays masked (the default on Linux); numbers never follow the locale.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::setlocale(LC_NUMERIC, "C");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetUpNumberFormat();   // QApplication's construction applies the user's locale
    setApplicationName(DecodeText(GetProgramProductName()));
    installEventFilter(new TDialogKeyboard(this));
}

}   // namespace ovalon
