// CPU time of one player tick with 20 active static texts on the marquee, without rendering (the
// viewer is never shown): the plain tick that only moves the texts, and the tick that also sets out
// a new one.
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

const TGLSpaceText* Newest(const TTextProjectItem* item) {
    return item && item->Objects() && !item->Objects()->empty() ? item->Objects()->back() : nullptr;
}

// The tick at which an item starts again and sets out its text. The marquee holds about 20 texts
// at a time: the items follow each other round the list, and a text leaves as a new one comes in.
void PlayerTickSettingOutAText(benchmark::State& state) {
    constexpr int itemCount = 20;
    TProject project;
    project.SetDistance(150);   // about 20 texts of "Text number n" with their item space
    for (int i = 0; i < itemCount; ++i) {
        auto* item = new TStaticTextProjectItem(&project, itStaticText, "Item " + std::to_string(i));
        item->Text = "Text number " + std::to_string(i);
        project.Items.Add(std::unique_ptr<TBaseProjectItem>(item));
    }
    QWidget host;
    TPlay player(&project, &host, nullptr,
                 std::make_unique<TFixedDisplayModes>(TDisplayMode{1280, 1024, 32}));
    // Once round the list, so that texts leave as others come.
    int started = 0;
    for (int i = 0; i < 100000 && started < 2 * itemCount; ++i) {
        if (player.StartNext()) ++started;
        player.SyncTimerProgress(player.SyncTimer(), 0.1, 0);
    }
    double texts = 0;
    std::int64_t setOuts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Move on (untimed) to the tick that starts the next item.
        for (int i = 0; i < 100000 && !player.StartNext(); ++i)
            player.SyncTimerProgress(player.SyncTimer(), 0.1, 0);
        auto* next = dynamic_cast<TTextProjectItem*>(player.NextItem());
        const TGLSpaceText* newestBefore = Newest(next);
        state.ResumeTiming();
        player.SyncTimerProgress(player.SyncTimer(), 0.001, 0);
        state.PauseTiming();
        if (!next || Newest(next) == newestBefore) {
            state.SkipWithError("the tick set out no text");
            state.ResumeTiming();
            break;
        }
        texts += project.ItemsCube->Count();
        ++setOuts;
        state.ResumeTiming();
    }
    if (setOuts) state.counters["texts"] = texts / static_cast<double>(setOuts);
}
// A fixed count: the untimed ticks between two set-outs would make a timed run take minutes.
BENCHMARK(PlayerTickSettingOutAText)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
