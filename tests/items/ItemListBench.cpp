// Load and save of a project of 100 items (20 of each kind) through a real file.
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

void FillProject(TProject& project) {
    for (int i = 0; i < 100; ++i) {
        const TProjectItemType kind = Kinds[i % 5];
        auto item = CreateProjectItem(&project, kind, "Item number " + std::to_string(i));
        if (!item) std::abort();
        project.Items.Add(std::move(item));
    }
}

void SaveProject(TProject& project, const std::string& file) {
    std::remove(file.c_str());
    SaveProjectFile(project, file);
}

void BM_SaveProjectOf100Items(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    TProject project;
    FillProject(project);
    for (auto _ : state) SaveProject(project, file);
}
BENCHMARK(BM_SaveProjectOf100Items)->Unit(benchmark::kMillisecond);

void BM_LoadProjectOf100Items(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    {
        TProject project;
        FillProject(project);
        SaveProject(project, file);
    }
    for (auto _ : state) {
        TItemParameters list;
        list.LoadFromFile(file);
        TProject project;   // loading runs on a new project, as the programs do
        project.LoadParameters(list, false);
        benchmark::DoNotOptimize(project.Items.Count());
    }
}
BENCHMARK(BM_LoadProjectOf100Items)->Unit(benchmark::kMillisecond);

// The file reading alone, to read the load figure against.
void BM_ReadFileOf100Items(benchmark::State& state) {
    testing::TempDir dir;
    const std::string file = dir.File("bench.ovp");
    {
        TProject project;
        FillProject(project);
        SaveProject(project, file);
    }
    for (auto _ : state) {
        TItemParameters list;
        list.LoadFromFile(file);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ReadFileOf100Items)->Unit(benchmark::kMillisecond);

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
