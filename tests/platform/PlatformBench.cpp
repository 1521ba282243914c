// Costs of the registry store and the version reader, each call going to the file as the programs do.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/Registry.h"
#include "platform/VersionInfo.h"

namespace fs = std::filesystem;
using namespace ovalon;

namespace {

// A hive the size of a studio's settings: a few keys with a dozen values each, plus some other keys.
class HiveFixture {
public:
    HiveFixture() {
        std::string pattern = (fs::temp_directory_path() / "ovalon-bench-XXXXXX").string();
        Folder = ::mkdtemp(pattern.data());
        ::setenv("OVALON_REGISTRY_FILE", (Folder / "registry.ini").c_str(), 1);
        TRegistry registry;
        for (int k = 0; k < 20; ++k) {
            registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Group" + std::to_string(k), true);
            for (int v = 0; v < 12; ++v) registry.WriteInteger("Value" + std::to_string(v), v);
        }
        registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Main", true);
        registry.WriteInteger("Left", 100);
    }
    ~HiveFixture() {
        ::unsetenv("OVALON_REGISTRY_FILE");
        fs::remove_all(Folder);
    }
    fs::path Folder;
};

void BM_RegistryReadInteger(benchmark::State& state) {
    HiveFixture fixture;
    TRegistry registry;
    registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Main", false);
    for (auto _ : state) benchmark::DoNotOptimize(registry.ReadInteger("Left"));
}
BENCHMARK(BM_RegistryReadInteger);

void BM_RegistryWriteInteger(benchmark::State& state) {
    HiveFixture fixture;
    TRegistry registry;
    registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Main", false);
    int value = 0;
    for (auto _ : state) registry.WriteInteger("Left", ++value);
}
BENCHMARK(BM_RegistryWriteInteger);

void BM_ReadVersionInfoValue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadVersionInfoValue(VERSION_PROBE_studio, "FileVersion"));
}
BENCHMARK(BM_ReadVersionInfoValue);

}   // namespace

BENCHMARK_MAIN();
