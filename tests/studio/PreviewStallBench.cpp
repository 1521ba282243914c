// How long the studio's GUI thread goes unanswered after Preview: the real main window on a project with a
// background picture, a feed on a 127.0.0.1 server, a static text and a text file, Preview (or Play)
// pressed from the event loop, and a 5 ms watchdog timer whose longest gap over the first 10 s is the
// longest stall a user would see (menus and keys unanswered). One line per case; run it under an X server
// (xvfb-run), and on a loaded machine by starting the load beside it.
// Usage: studio_preview_stall [case-name-part]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "media/PictureFiles.h"
#include "studio/MainForm.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

using namespace ovalon;
using namespace ovalon::testing;

namespace {

constexpr int WatchMs = 10'000;

// The gaps between the timeouts of a 5 ms timer: the longest, when it ended, and how many passed 100 ms.
class TWatchdog {
public:
    TWatchdog() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            const qint64 gap = now - FLast;
            if (gap > FLongest) {
                FLongest = gap;
                FLongestEnd = now;
            }
            if (gap > 100) ++FOver100;
            FLast = now;
        });
        FClock.start();
        FTimer.start();
    }
    qint64 Longest() const { return FLongest; }
    qint64 LongestEnd() const { return FLongestEnd; }
    int Over100() const { return FOver100; }
    qint64 Elapsed() const { return FClock.elapsed(); }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongest = 0, FLongestEnd = 0;
    int FOver100 = 0;
};

struct TCase {
    const char* Name;
    int PictureWidth = 640, PictureHeight = 480;
    int TextLines = 4;
    bool FeedSilent = false;
    bool FeedRefused = false;            // the feed's address has no server
    std::vector<int> RestartsAtMs;       // Stop, then Preview again, at these times
    bool Play = false;                   // Play (full screen) in place of Preview
};

struct TResult {
    qint64 Longest, LongestEnd;
    int Over100;
    std::size_t Errors;
};

TResult RunCase(const TCase& c, const std::string& sourceDir) {
    TempDir folder;
    ::setenv("OVALON_REGISTRY_FILE", folder.File("registry.ini").c_str(), 1);
    std::vector<std::string> errors;
    SetErrorBoxHandler([&errors](const std::exception& error) { errors.emplace_back(error.what()); });

    test::TTestHttpServer server;
    if (c.FeedSilent) {
        test::THttpResponse silent;
        silent.Silent = true;
        server.Route("/feed.xml", silent);
    } else {
        server.Serve("/feed.xml", ReadFile(sourceDir + "/examples/feed.xml"));
    }
    const std::string url = c.FeedRefused ? "http://127.0.0.1:9/feed.xml" : server.Url("/feed.xml");

    WriteFile(folder.File("backdrop.jpg"),
              JpegFile(c.PictureWidth, c.PictureHeight, TJpegKind::Rgb,
                       PhotoSamples(c.PictureWidth, c.PictureHeight), 90));
    std::string lines;
    for (int i = 0; i < c.TextLines; ++i) lines += "Line " + std::to_string(i + 1) + " of the lobby board\r\n";
    WriteFile(folder.File("lines.txt"), lines);
    const std::string project =
        "[Project]\nItemStep=0.35\nDistance=12\nItemSpace=0.4\nStepDirection=-1,0,0\nBackgroundColor=#201008\n"
        "CameraPosition=0.5,0.4,5\nLightPosition=0,2,4\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\n"
        "Item0=Sky\nItem1=News\nItem2=Welcome\nItem3=Lines\n"
        "[Sky]\nItemType=5\nPosition=0,0,-2\nScale=60,60,60\nMaterialColor=#FFFFFF\nMaterialAlpha=1\n"
        "TexturePictureFileName=backdrop.jpg\nBackground=1\nFadeTime=1500\nShowTime=5000\n"
        "[News]\nItemType=0\nItemRepeat=1\nPosition=0,-0.3,0\nScale=0.7,0.7,0.7\nMaterialColor=#80FF80\n"
        "Extrusion=0.15\nFont=Arial,8\nHorizontalAlign=1\nUrl=" +
        url +
        "\nRandom=0\nFeedCount=5\n"
        "[Welcome]\nItemType=1\nItemRepeat=1\nPosition=0,-0.3,0\nMaterialColor=#33CCFF\nExtrusion=0.3\n"
        "Font=Arial,8\nHorizontalAlign=1\nText=Welcome to Ovalon\n"
        "[Lines]\nItemType=2\nItemRepeat=1\nPosition=0,-0.3,0\nScale=0.8,0.8,0.8\nMaterialColor=#FFE0C0\n"
        "Extrusion=0.2\nFont=\"Liberation Serif\",8\nHorizontalAlign=1\nTextFile=lines.txt\n";
    WriteFile(folder.File("show.ovp"), project);

    TMainForm::SetSplashHoldTime(20);
    TResult result{};
    {
        auto form = std::make_unique<TMainForm>();
        form->CreateApplicationWindows();
        form->OpenProjectFile(folder.File("show.ovp"));
        form->show();
        QApplication::processEvents();

        TWatchdog watchdog;
        TAction* start = c.Play ? form->PlayAction : form->PreviewAction;
        QTimer::singleShot(20, form.get(), [start] { start->Execute(); });
        for (const int at : c.RestartsAtMs)
            QTimer::singleShot(at, form.get(), [&form] {
                form->StopAction->Execute();
                form->PreviewAction->Execute();
            });
        while (watchdog.Elapsed() < WatchMs) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        result = {watchdog.Longest(), watchdog.LongestEnd(), watchdog.Over100(), 0};
        form->StopAction->Execute();
        QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    SetErrorBoxHandler({});
    result.Errors = errors.size();
    for (const std::string& error : errors) std::printf("    reported: %s\n", error.c_str());
    return result;
}

}   // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";
    const std::vector<TCase> cases = {
        {"demo: the feed answers at once"},
        {"feed server silent", 640, 480, 4, true},
        {"feed server silent, Stop and Preview at 2 s and 4 s", 640, 480, 4, true, false, {2000, 4000}},
        {"feed answers, Stop and Preview at 300 ms and 600 ms", 640, 480, 4, false, false, {300, 600}},
        {"no server at the feed's address", 640, 480, 4, false, true},
        {"picture 4000x3000 JPEG", 4000, 3000},
        {"text file of 20000 lines", 640, 480, 20000},
        {"Play: the feed answers at once", 640, 480, 4, false, false, {}, true},
        {"Play: picture 4000x3000 JPEG", 4000, 3000, 4, false, false, {}, true},
    };
    std::printf("%-55s %12s %10s %8s %7s\n", "case", "longest ms", "ends at ms", ">100 ms", "errors");
    for (const TCase& c : cases) {
        if (!only.empty() && std::string(c.Name).find(only) == std::string::npos) continue;
        const TResult r = RunCase(c, OVALON_SOURCE_DIR);
        std::printf("%-55s %12lld %10lld %8d %7zu\n", c.Name, static_cast<long long>(r.Longest),
                    static_cast<long long>(r.LongestEnd), r.Over100, r.Errors);
        std::fflush(stdout);
    }
    return 0;
}
