#pragma once
// What the main-window suites share: a registry hive of the test's own, a short splash, failures recorded instead
// of shown in a modal box, and the main window made as the program entry makes it.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "studio/MainForm.h"
#include "support/TempDir.h"

namespace ovalon::testing {

class TStudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("OVALON_REGISTRY_FILE", Hive.c_str(), 1);
        TMainForm::SetSplashHoldTime(20);
        SetErrorBoxHandler([this](const std::exception& error) { Errors.emplace_back(error.what()); });
    }
    void TearDown() override {
        Form.reset();
        DeliverReports();   // none may reach a real message box, nor the next test
        SetErrorBoxHandler({});
    }

    // Shows, in Errors, the failures that the events so far have reported: the error box shows a failure
    // once the event that met it has returned, through the application's queue.
    static void DeliverReports() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    // The main window and the program entry's other windows, not shown yet.
    TMainForm& Create() {
        Form = std::make_unique<TMainForm>();
        Form->CreateApplicationWindows();
        return *Form;
    }
    // Shows the window and makes it the active one (no window manager gives it the focus under Xvfb);
    // gives back whether it became active.
    bool ShowActive(int deadlineMs = 5000) const {
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get(), deadlineMs);
    }

    TempDir Folder;
    std::string Hive = Folder.File("registry.ini");
    std::unique_ptr<TMainForm> Form;
    std::vector<std::string> Errors;
};

}   // namespace ovalon::testing
