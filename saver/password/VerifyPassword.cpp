// The screen-saver password check, shipped as the run-time module "password.cpl": VerifyScreenSavePwd asks
// for the user's password in a modal dialog over the given window and checks it with PAM.
// The password lives only in one locked, fixed-size buffer that is wiped when the dialog goes away;
// it is never logged, shown or kept.
//
// Settings (environment): OVALON_PAM_SERVICE, the PAM service (default "login");
// OVALON_PAM_CONFDIR, an absolute folder of PAM service files used in place of /etc/pam.d.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// A password field whose text never leaves its own buffer: no undo history, no clipboard, no
// accessibility text, no copies in Qt strings.
class TSecretEdit final : public QWidget {
public:
    static constexpr std::size_t Capacity = 512;

    explicit TSecretEdit(QWidget* parent) : QWidget(parent) {
        setObjectName("PasswordEdit");
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        setMinimumWidth(240);
        setFixedHeight(fontMetrics().height() + 10);
        Locked = ::mlock(Buffer.data(), Buffer.size()) == 0;
    }
    ~TSecretEdit() override {
        Wipe();
        if (Locked) ::munlock(Buffer.data(), Buffer.size());
    }

    // The typed bytes (UTF-8), NUL-terminated.
    const char* Text() const { return Buffer.data(); }
    std::size_t Length() const { return Size; }
    void Wipe() {
        ::explicit_bzero(Buffer.data(), Buffer.size());
        Size = 0;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Backspace) {
            // Drop one whole UTF-8 character.
            while (Size > 0 && (static_cast<unsigned char>(Buffer[Size - 1]) & 0xC0) == 0x80)
                Buffer[--Size] = '\0';
            if (Size > 0) Buffer[--Size] = '\0';
            update();
            return;
        }
        const QString text = event->text();
        if (text.isEmpty() || !text.front().isPrint() || (event->modifiers() & Qt::ControlModifier)) {
            event->ignore();   // Enter, Esc and shortcuts go on to the dialog
            return;
        }
        QByteArray bytes = text.toUtf8();
        if (Size + static_cast<std::size_t>(bytes.size()) < Capacity) {
            std::memcpy(Buffer.data() + Size, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            Size += static_cast<std::size_t>(bytes.size());
        }
        ::explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
        int characters = 0;
        for (std::size_t i = 0; i < Size; ++i)
            if ((static_cast<unsigned char>(Buffer[i]) & 0xC0) != 0x80) ++characters;
        painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString(characters, QChar(0x25CF)));
    }

private:
    std::array<char, Capacity> Buffer{};
    std::size_t Size = 0;
    bool Locked = false;
};

struct TConversationData {
    const char* Password;
};

int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* replies =
        static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    const char* password = static_cast<TConversationData*>(data)->Password;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            // PAM takes ownership of the copy and wipes it when done.
            replies[i].resp = ::strdup(password);
            if (!replies[i].resp) {
                for (int j = 0; j < i; ++j)
                    if (replies[j].resp) {
                        ::explicit_bzero(replies[j].resp, std::strlen(replies[j].resp));
                        std::free(replies[j].resp);
                    }
                std::free(replies);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

std::string CurrentUserName() {
    std::array<char, 4096> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return {};
}

bool Authenticate(const char* password) {
    const std::string user = CurrentUserName();
    if (user.empty()) return false;
    const char* service = std::getenv("OVALON_PAM_SERVICE");
    if (!service || !*service) service = "login";
    const char* confdir = std::getenv("OVALON_PAM_CONFDIR");
    if (confdir && confdir[0] != '/') confdir = nullptr;

    TConversationData data{password};
    const struct pam_conv conversation { Converse, &data };
    pam_handle_t* handle = nullptr;
    int status = confdir ? ::pam_start_confdir(service, user.c_str(), &conversation, confdir, &handle)
                         : ::pam_start(service, user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        if (handle) ::pam_end(handle, status);
        return false;
    }
    status = ::pam_authenticate(handle, 0);
    ::pam_end(handle, status);
    return status == PAM_SUCCESS;
}

// PAM's check on a thread of its own, its fail delay included, while this thread's event loop runs on so
// that the show goes on drawing. The password buffer outlives the check: the thread is always joined.
bool AuthenticateWhileRunning(const char* password) {
    std::atomic<bool> right{false};
    QEventLoop loop;
    std::thread check([&] {
        right = Authenticate(password);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Input goes nowhere meanwhile: the dialog is gone and the saver starts no second close attempt.
    loop.exec();
    check.join();
    return right;
}

// Modal over the saver's window: its own widget when the window is one of this process, else a
// transient of the foreign window.
int AskAndVerify(std::uint32_t window) {
    QWidget* owner = window ? QWidget::find(static_cast<WId>(window)) : nullptr;
    QDialog dialog(owner ? owner->window() : nullptr);
    dialog.setWindowTitle(QStringLiteral("Screen saver"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Type your password to close the screen saver."), &dialog));
    auto* edit = new TSecretEdit(&dialog);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    edit->setFocus();

    std::unique_ptr<QWindow> foreign;
    if (!owner && window) {
        dialog.winId();
        foreign.reset(QWindow::fromWinId(static_cast<WId>(window)));
        dialog.windowHandle()->setTransientParent(foreign.get());
    }

    // The saver hides the cursor over the whole application; the dialog needs one.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int answer = dialog.exec();
    QGuiApplication::restoreOverrideCursor();

    bool right = false;
    if (answer == QDialog::Accepted) {
        right = AuthenticateWhileRunning(edit->Text());
        if (!right) {
            // Said before the show goes on, so that a mistyped password is not taken for a hang.
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
            QMessageBox wrong(QMessageBox::Warning, QStringLiteral("Screen saver"),
                              QStringLiteral("The password is not correct."), QMessageBox::Ok,
                              owner ? owner->window() : nullptr);
            wrong.setObjectName("WrongPasswordBox");
            wrong.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (!owner && foreign) {
                wrong.winId();
                wrong.windowHandle()->setTransientParent(foreign.get());
            }
            wrong.exec();
            if (wrong.windowHandle()) wrong.windowHandle()->setTransientParent(nullptr);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    edit->Wipe();
    if (dialog.windowHandle()) dialog.windowHandle()->setTransientParent(nullptr);
    return right ? 1 : 0;
}

}   // namespace

extern "C" __attribute__((visibility("default"))) int VerifyScreenSavePwd(std::uint32_t window) {
    // Without a GUI application there is no way to ask: the password counts as not given.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    try {
        return AskAndVerify(window);
    } catch (...) {
        return 0;
    }
}
