// Frames per second of a project played in an 800x600 window (run it under an X server, pinned with
// taskset to compare core counts). Usage: play_fps [project.ovp] [seconds]; the default project is
// examples/demo.ovp. Feed items of the project are pointed at a local server that serves the feed
// file beside the project ("feed.xml").
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "support/Files.h"
#include "support/TestHttpServer.h"
#include "params/ItemParameters.h"
#include "player/Play.h"
#include "project/Project.h"
#include "values/ValueTexts.h"

using namespace ovalon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::filesystem::path file =
        std::filesystem::absolute(argc > 1 ? argv[1] : OVALON_SOURCE_DIR "/examples/demo.ovp");
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    // Items name their files relative to the project's folder.
    std::filesystem::current_path(file.parent_path());

    test::TTestHttpServer server;
    server.Serve("/feed.xml", testing::ReadFile("feed.xml"));

    try {
        TProject project;
        TItemParameters list(&project);
        list.LoadFromFile(file.string());
        for (int i = 0; i < list.Count(); ++i)
            if (SameTextAZ(list[i].Name, "Url")) list[i].Value = server.Url("/feed.xml");
        project.LoadParameters(list, false);

        QWidget window;
        window.resize(800, 600);
        TPlay player(&project, &window, nullptr,
                     std::make_unique<TFixedDisplayModes>(TDisplayMode{1280, 1024, 32}));
        player.Play();
        window.show();
        TGLSceneViewer* viewer = project.SceneViewer();
        std::uint64_t ticks = 0;
        QObject::connect(player.SyncTimer(), &QTimer::timeout, [&] { ++ticks; });

        // Runs the event loop for ms milliseconds, sleeping while no event is due: a loop that polled
        // for events would load the core that the player's own work is measured on.
        auto run = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        };
        // One second to warm up (first texts, textures), then the measured period.
        run(1000);
        const std::uint64_t frames0 = viewer->FramesDrawn(), ticks0 = ticks;
        const auto cpu0 = std::clock();
        QElapsedTimer clock;
        clock.start();
        run(static_cast<int>(seconds * 1000));
        const double elapsed = clock.nsecsElapsed() / 1e9;
        const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        const std::uint64_t frames = viewer->FramesDrawn() - frames0;
        std::printf("%s: %llu frames in %.2f s = %.1f fps, %.0f player ticks/s (process CPU %.2f s)\n",
                    file.filename().c_str(), static_cast<unsigned long long>(frames), elapsed,
                    frames / elapsed, (ticks - ticks0) / elapsed, cpu);
        player.Stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
