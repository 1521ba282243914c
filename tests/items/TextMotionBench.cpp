// Costs of the text motion: one step of an item with 20 moving texts, and setting out a new text:
// with its glyphs cached in an empty scene, beside 20 and 100 texts spread over the view, beside a
// plane with a 4096 x 4096 texture (and the first set-out after that plane came), and with the
// glyph meshes dropped. A set-out should cost the same whatever the scene holds.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "items/StaticTextProjectItem.h"
#include "project/Project.h"
#include "render/TextOutlines.h"
#include "scene/SceneObject.h"

namespace ovalon {
namespace {

constexpr const char* Headline = "Markets close higher";

// The process's resident memory now, in MB.
double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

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

// The scene a text is set out into: `crowd` texts of another item spread over the camera's view,
// and optionally a plane behind them with a large texture.
struct TCrowdedScene {
    TCrowdedScene(int crowd, bool largePlane) : Crowd(&Project, itStaticText, "Crowd") {
        Crowd.Start();
        for (int i = 0; i < crowd; ++i) {
            Crowd.Step("Headline number " + std::to_string(i));
            // Ten rows of texts across the view at the camera's distance of 5.
            Crowd.Objects()->back()->Position().SetPoint(static_cast<float>(i % 3) * 3 - 3,
                                                         static_cast<float>(i / 3 % 10) * 0.4f - 2, 0);
        }
        if (largePlane) {
            auto* plane = Project.ItemsCube->AddNewChild<TGLPlane>();
            plane->SetWidth(8);
            plane->SetHeight(6);
            plane->Position().SetPoint(0, 0, -1);
            TRgbaImage picture;
            picture.Width = picture.Height = 4096;
            picture.Rgba.resize(std::size_t{4096} * 4096 * 4);
            for (std::size_t p = 0; p < picture.Rgba.size(); p += 4) {
                picture.Rgba[p] = static_cast<std::uint8_t>(p >> 4);
                picture.Rgba[p + 1] = static_cast<std::uint8_t>(p >> 14);
                picture.Rgba[p + 2] = 96;
                picture.Rgba[p + 3] = 255;
            }
            plane->Material().Texture().Image().SetImage(std::move(picture));
            plane->Material().Texture().SetEnabled(true);
        }
    }
    TProject Project;
    TStaticTextProjectItem Crowd;
};

// Set-outs timed between two pauses of the timer: pausing and resuming reads the clock, which costs more
// than a set-out, so the timer stops once a batch.
constexpr std::size_t SetOutBatch = 32;

// Setting out one text (everything its step does) into the scene, reported per set-out: a batch of
// SetOutBatch items, each sets out one text, then, untimed, the batch's texts are taken away again. While a
// batch runs the scene also holds the texts the batch has set out so far, at the entry end. Unless
// `cached`, the glyph meshes are dropped before each batch; a set-out builds none, so each of the batch
// finds none.
void SetOut(benchmark::State& state, int crowd, bool largePlane, bool cached) {
    TCrowdedScene scene(crowd, largePlane);
    std::vector<std::unique_ptr<TStaticTextProjectItem>> batch;
    for (std::size_t i = 0; i < SetOutBatch; ++i)
        batch.push_back(std::make_unique<TStaticTextProjectItem>(&scene.Project, itStaticText, "Bench"));
    batch.front()->Start();
    batch.front()->Step(std::string(Headline));   // the glyphs are cached from here on
    std::size_t next = batch.size();
    for (auto _ : state) {
        if (next == batch.size()) {
            state.PauseTiming();
            for (auto& item : batch) item->Start();   // takes its text away
            if (!cached) TGlyphCache::Instance().Clear();
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(batch[next++]->Step(std::string(Headline)));
    }
    state.counters["scene_texts"] = crowd;
    state.counters["batch"] = SetOutBatch;
    state.counters["rss_MB"] = ResidentMegabytes();
}
void BM_SetOutCachedGlyphs(benchmark::State& state) {
    SetOut(state, static_cast<int>(state.range(0)), false, true);
}
void BM_SetOutBesideLargeTexture(benchmark::State& state) {
    SetOut(state, 20, true, true);
}
// The first set-out after a plane with a large texture has come into a scene of 20 texts (as when a
// background picture appears): a new scene for each iteration, built untimed.
void BM_FirstSetOutBesideNewLargeTexture(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<TCrowdedScene>(20, true);
        TStaticTextProjectItem item(&scene->Project, itStaticText, "Bench");
        item.Start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(item.Step(std::string(Headline)));
        state.PauseTiming();
        item.Stop();
        scene.reset();
        state.ResumeTiming();
    }
}

// The glyph meshes dropped first: the set-out itself builds none (the first drawing of the text does).
void BM_SetOutGlyphsFromScratch(benchmark::State& state) {
    SetOut(state, 0, false, false);
}
BENCHMARK(BM_SetOutCachedGlyphs)->Arg(0)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetOutBesideLargeTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstSetOutBesideNewLargeTexture)->Iterations(5)->Unit(benchmark::kMicrosecond);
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
