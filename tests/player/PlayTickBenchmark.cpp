// CPU time of one player tick with 20 active static texts on the marquee, without rendering (the
// viewer is never shown; the off-screen viewer draws only when a text is set out).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QWidget>

#include "items/StaticTextProjectItem.h"
#include "player/Play.h"
#include "project/Project.h"

using namespace ovalon;

namespace {

void PlayerTick(benchmark::State& state) {
    const int itemCount = static_cast<int>(state.range(0));
    TProject project;
    project.SetDistance(2000);   // long enough that no text leaves while measured
    for (int i = 0; i < itemCount; ++i) {
        auto* item = new TStaticTextProjectItem(&project, itStaticText, "Item " + std::to_string(i));
        item->Text = "Text number " + std::to_string(i);
        project.Items.Add(std::unique_ptr<TBaseProjectItem>(item));
    }
    QWidget host;
    TPlay player(&project, &host, nullptr,
                 std::make_unique<TFixedDisplayModes>(TDisplayMode{1280, 1024, 32}));
    // Large steps until every item is on the marquee.
    for (int i = 0; i < 100000 && player.ActiveItems().Count() < itemCount; ++i)
        player.SyncTimerProgress(player.SyncTimer(), 0.1, 0);
    if (player.ActiveItems().Count() < itemCount) {
        state.SkipWithError("the items did not all become active");
        return;
    }
    for (auto _ : state) player.SyncTimerProgress(player.SyncTimer(), 0.001, 0);
    state.counters["active"] = player.ActiveItems().Count();
}
BENCHMARK(PlayerTick)->Arg(20)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
