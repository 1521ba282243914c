// The shipped "password.cpl": its dialog is driven like a user would, and PAM runs on a service
// configuration of the test's own (pam_permit, pam_deny, and pam_exec with a script that checks the
// password that reached PAM), never on the machine's accounts.
#include <QApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "saver/ScreenSaver.h"

namespace fs = std::filesystem;

namespace {

class PasswordModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Handle = ::dlopen(PASSWORD_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << ::dlerror();
        Verify =
            reinterpret_cast<ovalon::TVerifyScreenSavePwd*>(::dlsym(Handle, ovalon::VerifyScreenSavePwdName));
        ASSERT_NE(Verify, nullptr);
    }
    static void TearDownTestSuite() { ::dlclose(Handle); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovalon-pam-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        ::setenv("OVALON_PAM_CONFDIR", Folder.c_str(), 1);
        ::setenv("OVALON_PAM_SERVICE", "ovalon-saver-test", 1);
        // Accepts exactly the password "s3cret wörd" (UTF-8), read from PAM on standard input.
        const std::string script = Folder + "/check.sh";
        std::ofstream(script) << "#!/bin/bash\nIFS= read -r -d '' pw\n[ \"$pw\" = 's3cret wörd' ]\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(Folder); }

    void Service(const std::string& authLine) {
        std::ofstream(Folder + "/ovalon-saver-test") << "auth required " << authLine << "\n";
    }
    std::string CheckScript() const { return "pam_exec.so expose_authtok quiet " + Folder + "/check.sh"; }

    // Types into the dialog once it is up, then presses Enter (or Esc), and returns the module's answer.
    // The wrong-password box, when one comes, is noted and closed.
    int TypeAndVerify(const QString& typed, bool confirm, std::uint32_t window = 0) {
        Seen = false;
        WrongShown = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(dialog);
                box && box->objectName() == "WrongPasswordBox") {
                EXPECT_EQ(box->text(), "The password is not correct.");
                EXPECT_EQ(box->parentWidget(), DialogParent);
                WrongShown = true;
                box->button(QMessageBox::Ok)->click();
                return;
            }
            if (!dialog || Seen) return;
            Seen = true;
            DialogParent = dialog->parentWidget();
            QWidget* edit = dialog->findChild<QWidget*>("PasswordEdit");
            EXPECT_NE(edit, nullptr);
            if (!edit) {
                dialog->close();
                return;
            }
            for (QChar ch : typed) {   // QTest::keyClicks knows ASCII only
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &press);
            }
            QTest::keyClick(edit, Qt::Key_Backspace);   // the last character typed is always an extra "x"
            QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        driver.start(10);
        const int answer = Verify(window);
        EXPECT_TRUE(Seen);
        return answer;
    }

    void Service(std::initializer_list<std::string> authLines) {
        std::ofstream file(Folder + "/ovalon-saver-test");
        for (const std::string& line : authLines) file << "auth required " << line << "\n";
    }

    static inline void* Handle = nullptr;
    static inline ovalon::TVerifyScreenSavePwd* Verify = nullptr;
    std::string Folder;
    bool Seen = false;
    bool WrongShown = false;
    QWidget* DialogParent = nullptr;
};

TEST_F(PasswordModuleTest, AnswersAsPamDecidesForTheTypedPassword) {
    const QString right = QString::fromUtf8("s3cret wörd");
    const struct {
        const char* Name;
        bool Exec;   // pam_exec with the checking script, else the line below
        const char* Line;
        QString Typed;
        bool Confirm;
        int Expected;
    } cases[] = {
        {"pam_permit", false, "pam_permit.so", "anything", true, 1},
        {"pam_deny", false, "pam_deny.so", "anything", true, 0},
        {"right password", true, nullptr, right, true, 1},
        {"wrong password", true, nullptr, "s3cret word", true, 0},
        {"empty password", true, nullptr, "", true, 0},
        {"cancelled", false, "pam_permit.so", right, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Service(c.Exec ? CheckScript() : c.Line);
        EXPECT_EQ(TypeAndVerify(c.Typed + "x", c.Confirm), c.Expected);
        // A refused password is said; a cancelled dialog or a right password says nothing.
        EXPECT_EQ(WrongShown, c.Confirm && c.Expected == 0);
    }
}

TEST_F(PasswordModuleTest, TheFailDelayKeepsTheEventLoopRunning) {
    // The check waits, inside PAM, until this thread's event loop answers it (at most 20 s); then it refuses
    // and PAM waits its fail delay, as pam_unix does after a wrong password. The answer comes only if the
    // loop runs while PAM works.
    const std::string asked = Folder + "/asked", answered = Folder + "/answered";
    const std::string script = Folder + "/wait.sh";
    std::ofstream(script) << "#!/bin/bash\ntouch '" << asked << "'\n"
                          << "for i in $(seq 2000); do\n  [ -e '" << answered << "' ] && exit 1\n  sleep 0.01\n"
                          << "done\nexit 1\n";
    fs::permissions(script, fs::perms::owner_all);
    Service({"pam_faildelay.so delay=1500000", "pam_exec.so quiet " + script});
    bool answeredByLoop = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (answeredByLoop || !fs::exists(asked)) return;
        std::ofstream{answered};
        answeredByLoop = true;
    });
    answerer.start(10);
    EXPECT_EQ(TypeAndVerify("wrongx", true), 0);
    EXPECT_TRUE(answeredByLoop) << "the event loop stood still while PAM checked";
    EXPECT_TRUE(WrongShown);
}

TEST_F(PasswordModuleTest, AMissingServiceFileRefuses) {
    ::setenv("OVALON_PAM_SERVICE", "ovalon-no-such-service", 1);
    Service("pam_permit.so");
    // Linux-PAM falls back to the folder's "other" service; there is none, so nothing may pass.
    EXPECT_EQ(TypeAndVerify("anythingx", true), 0);
}

TEST_F(PasswordModuleTest, TheDialogIsModalOverTheSaversWindow) {
    Service("pam_permit.so");
    QWidget form;
    form.show();
    EXPECT_EQ(TypeAndVerify("ax", true, static_cast<std::uint32_t>(form.winId())), 1);
    EXPECT_EQ(DialogParent, &form);
    Service("pam_deny.so");   // the wrong-password box stands over the same window
    EXPECT_EQ(TypeAndVerify("ax", true, static_cast<std::uint32_t>(form.winId())), 0);
    EXPECT_TRUE(WrongShown);
}

}   // namespace
