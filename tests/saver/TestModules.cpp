// Stand-ins for the run-time password modules, built once per behaviour (see CMakeLists.txt).
// The test process opens each module itself as well, so its counters survive the component's release.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCoreApplication>
#include <QCursor>
#include <cstdint>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int Calls = 0;
std::uint32_t LastWindow = 0;
std::string LastKey;
std::uint32_t LastExtra[2] = {99, 99};
}   // namespace

EXPORT int TestModuleCalls() {
    return Calls;
}
EXPORT std::uint32_t TestModuleLastWindow() {
    return LastWindow;
}
EXPORT const char* TestModuleLastKey() {
    return LastKey.c_str();
}
EXPORT std::uint32_t TestModuleLastExtra(int i) {
    return LastExtra[i];
}

#ifdef TEST_VERIFY_RESULT
EXPORT int VerifyScreenSavePwd(std::uint32_t window) {
    ++Calls;
    LastWindow = window;
#ifdef TEST_VERIFY_WAIT_MS
    // Like the real dialog: a nested event loop in which the component's timers keep firing.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < TEST_VERIFY_WAIT_MS) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
#endif
#ifdef TEST_VERIFY_MOVE_CURSOR
    // The user moves the mouse to the dialog's button before answering.
    QCursor::setPos(QCursor::pos() + QPoint(40, 30));
#endif
    return TEST_VERIFY_RESULT;
}
#endif

#ifdef TEST_CHANGE_PASSWORD
EXPORT int PwdChangePasswordA(const char* key, std::uint32_t parent, std::uint32_t a, std::uint32_t b) {
    ++Calls;
    LastKey = key ? key : "";
    LastWindow = parent;
    LastExtra[0] = a;
    LastExtra[1] = b;
    return 1;
}
#endif
