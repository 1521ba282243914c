// The GoogleTest main of the suites that need a QApplication (widgets, the project's viewer, dialogs).
// The Qt platform is QT_QPA_PLATFORM when set (CTest sets offscreen for the suites that never show a
// window), else the X display when there is one (xvfb-run), else offscreen. Qt's own dialogs are used,
// whatever the desktop offers, so that tests can drive them; Qt keeps dialog state under a temporary
// config folder; and closing the last window never ends a test's event loop.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
