// Costs of the text motion: one step of an item with 20 moving texts, setting out a new text whose
// glyphs are cached, and setting out one whose glyphs must be built first.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "items/StaticTextProjectItem.h"
#include "project/Project.h"
#include "render/TextOutlines.h"

namespace ovalon {
namespace {

constexpr const char* Headline = "Markets close higher";

void BM_StepTwentyMovingTexts(benchmark::State& state) {
    TProject project;
    project.SetDistance(100000);   // nothing leaves while the benchmark runs
    project.ItemSpace = -100000;   // and every text counts as in
    TStaticTextProjectItem item(&project, itStaticText, "Bench");
    item.Start();
    for (int i = 0; i < 20; ++i) item.Step(std::string(Headline));
    project.CurrentStep = 0.001;
    for (auto _ : state) benchmark::DoNotOptimize(item.Step(std::string()));
    state.counters["texts"] = static_cast<double>(item.Objects()->size());
}
BENCHMARK(BM_StepTwentyMovingTexts);

// Setting out a text into the scene (its one drawing through the memory viewer included).
void SetOut(benchmark::State& state, bool cached) {
    TProject project;
    TStaticTextProjectItem item(&project, itStaticText, "Bench");
    item.Start();
    item.Step(std::string(Headline));   // the glyphs are cached from here on
    item.Stop();
    for (auto _ : state) {
        state.PauseTiming();
        item.Stop();
        item.Start();
        if (!cached) TGlyphCache::Instance().Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(item.Step(std::string(Headline)));
    }
}
void BM_SetOutCachedGlyphs(benchmark::State& state) {
    SetOut(state, true);
}
void BM_SetOutGlyphsFromScratch(benchmark::State& state) {
    SetOut(state, false);
}
BENCHMARK(BM_SetOutCachedGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetOutGlyphsFromScratch)->Unit(benchmark::kMicrosecond);

}   // namespace
}   // namespace ovalon

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
