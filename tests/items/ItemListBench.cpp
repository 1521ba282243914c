// Load and save of projects of 20 to 10,000 items (a fifth of each kind) through a real file. The load
// should grow linearly with the number of items.
#include <cstdlib>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "items/ProjectItemFactory.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/TempDir.h"

using namespace ovalon;

namespace {

constexpr TProjectItemType Kinds[] = {itStaticText, itTextFile, itFeed, itSleep, itPicture};

void FillProject(TProject& project, int count) {
    for (int i = 0; i < count; ++i) {
        const TProjectItemType kind = Kinds[i % 5];
        auto item = CreateProjectItem(&project, kind, "Item number " + std::to_string(i));
        if (!item) std::abort();
        project.Items.Add(std::move(item));
    }
}

void WriteProjectFile(const std::string& file, int count) {
    TProject project;
    FillProject(project, count);
    SaveProjectFile(project, file);
}

void ItemCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(20)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

void BM_SaveProject(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    TProject project;
    FillProject(project, static_cast<int>(state.range(0)));
    for (auto _ : state) SaveProjectFile(project, file);   // the whole file anew each time
}
BENCHMARK(BM_SaveProject)->Apply(ItemCounts);

void BM_LoadProject(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    WriteProjectFile(file, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TProject project;   // loading runs on a new project, as the programs do
        LoadProjectFile(project, file);
        benchmark::DoNotOptimize(project.Items.Count());
    }
}
BENCHMARK(BM_LoadProject)->Apply(ItemCounts);

// The file reading alone, to read the load figure against.
void BM_ReadProjectFile(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    WriteProjectFile(file, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TItemParameters list;
        list.LoadFromFile(file);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ReadProjectFile)->Apply(ItemCounts);

// The cost of a new project alone, to read the load figure against.
void BM_NewProject(benchmark::State& state) {
    for (auto _ : state) {
        TProject project;
        benchmark::DoNotOptimize(project.Items.Count());
    }
}
BENCHMARK(BM_NewProject)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
