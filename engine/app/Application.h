#pragma once
// The application shell both programs stand on: the application object, the standard error box and the
// process-wide number set-up.
#include <exception>
#include <functional>

#include <QApplication>

namespace ovalon {

// Shows a failure in the program's standard error box: a critical message box titled with the application
// name, staying on top, the message decoded from the engine's bytes.
void ShowErrorBox(const std::exception& error);

// Replaces what ShowErrorBox does (tests record the messages instead of answering a modal box); an empty
// handler restores the box. Returns the handler that was in force.
using TErrorBoxHandler = std::function<void(const std::exception& error)>;
TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler);

// Every floating-point exception masked and numbers read and written with "." whatever the locale.
void SetUpNumberFormat();

// The application object of both programs. Its construction sets the number format up and names the
// application after the product name of the program's version values. Failures never reach it: the
// handlers Qt calls catch them (app/EventGuard.h) and show them once their event has returned. Every
// dialog leaves no pop-up behind and gives the keyboard back to the window it was opened from
// (TDialogKeyboard).
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
};

}   // namespace ovalon
