// A full-screen saver run in its own process: prints "execute" when it got to run, "ended" when the
// single-instance rule ended it, then (after "execute") holds the lock until its standard input closes.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

#include "saver/ScreenSaver.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool executed = false;
    bool ended = false;
    {
        QWidget form;
        ovalon::TScreenSaver saver(&form);
        saver.SetArguments({"/s"});
        saver.SetTerminateHandler([&] { ended = true; });
        saver.OnExecute = [&](QObject*) { executed = true; };
        saver.Loaded();
        std::printf("%s\n", executed ? "execute" : ended ? "ended" : "neither");
        std::fflush(stdout);
        if (executed) {
            char c;
            while (::read(0, &c, 1) > 0) {
            }
        }
    }
    return 0;
}
