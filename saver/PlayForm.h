#pragma once
// OvalonSaver's play form: black, borderless, on top, maximised, with a close button "X". It owns the
// screen-saver component, whose dispatch runs in the form's constructor; in full-screen mode the
// chosen project plays on it, and every way of closing it goes through the component's close attempt.
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace ovalon {

class TPlay;
class TProject;
class TPropertyFrm;
class TScreenSaver;

class TPlayFrm : public QWidget {
    Q_OBJECT
public:
    // Lets a host (or a test) adjust the component before its dispatch runs.
    using TPrepareSaver = std::function<void(TPlayFrm& form, TScreenSaver& saver)>;

    // Runs the screen-saver dispatch; an exception of the chosen mode (the project failing to load)
    // passes out, and the form with its component is freed again.
    TPlayFrm(TPropertyFrm* propertyFrm, const TPrepareSaver& prepare = {}, QWidget* parent = nullptr);
    ~TPlayFrm() override;

    void SaverExecute(QObject* sender);
    void SaverPropertiesRequested(QObject* sender);
    void CloseButtonClick();
    // Ends the show without a close attempt, as when the program is told to end from outside: the player
    // stops (the display mode comes back) and the form hides.
    void EndShow();

    // False after settings mode: the form is not to be shown when the message loop starts.
    bool ShowMainForm = true;
    // Set once the component asked the program to end.
    bool Terminated() const { return FTerminated; }
    // How the program ends (default: the message loop ends when it next runs).
    std::function<void()> TerminateApplication;

    TScreenSaver* Saver() const { return FSaver; }
    QPushButton* CloseButton = nullptr;
    // The full-screen show; null in every other mode.
    TProject* Project() const { return FProject.get(); }
    TPlay* Play() const { return FPlay.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TPropertyFrm* FPropertyFrm = nullptr;
    TScreenSaver* FSaver = nullptr;   // a child of the form
    bool FTerminated = false;
    bool FFullScreen = false;
    // The show, alive until the form goes; the player is freed before the project it plays.
    std::unique_ptr<TProject> FProject;
    std::unique_ptr<TPlay> FPlay;
};

}   // namespace ovalon
