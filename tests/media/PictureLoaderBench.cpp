// Time to load a full-HD picture from a file, JPEG and 24-bit BMP; and the small metafile
// fixtures, whose converters run in a child process.
#include "media/PictureFiles.h"
#include "media/IsolatedRun.h"
#include "media/PictureLoader.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace ovalon;
using namespace ovalon::testing;

constexpr int Width = 1920, Height = 1080;

// A photo-like pattern: gradients with some texture, so JPEG has real work to do.
std::vector<std::uint8_t> Samples() {
    std::vector<std::uint8_t> rgb(std::size_t(Width) * Height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint8_t* p = rgb.data() + (std::size_t(y) * Width + x) * 3;
            p[0] = std::uint8_t(x * 255 / Width);
            p[1] = std::uint8_t(y * 255 / Height);
            p[2] = std::uint8_t(((x ^ y) & 0x3F) + ((noise >> 24) & 0x1F));
        }
    return rgb;
}

struct TFiles {
    QTemporaryDir Folder;
    std::string Jpeg, Bmp;

    TFiles() {
        const std::vector<std::uint8_t> rgb = Samples();
        Jpeg = Folder.filePath("hd.jpg").toStdString();
        WriteFile(Jpeg, JpegFile(Width, Height, TJpegKind::Rgb, rgb, 90));
        Bmp = Folder.filePath("hd.bmp").toStdString();
        WriteFile(Bmp, BmpFile(InfoHeader(Width, Height, 24, 0), {},
                               PackRows(Width, Height, 24, false, [&](int x, int y) {
                                   const std::uint8_t* p = rgb.data() + (std::size_t(y) * Width + x) * 3;
                                   return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
                               })));
    }
};

TFiles& Files() {
    static TFiles files;
    return files;
}

void LoadFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        TPictureImage image = LoadPicture(path);
        benchmark::DoNotOptimize(image.Rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}

void BM_LoadJpeg1920x1080(benchmark::State& state) {
    LoadFile(state, Files().Jpeg);
}
void BM_LoadBmp1920x1080(benchmark::State& state) {
    LoadFile(state, Files().Bmp);
}

void LoadFixture(benchmark::State& state, const char* name) {
    const std::string path = std::string(OVALON_MEDIA_FIXTURES) + "/" + name;
    for (auto _ : state) {
        TPictureImage image = LoadPicture(path);
        benchmark::DoNotOptimize(image.Rgba.data());
    }
}

void BM_LoadWmf96x48(benchmark::State& state) {
    LoadFixture(state, "halves.wmf");
}
void BM_LoadEmf96x48(benchmark::State& state) {
    LoadFixture(state, "halves.emf");
}

// The child-process round trip alone, the floor under each metafile load.
void BM_IsolatedRunRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        const auto result = picture_detail::RunIsolated([](std::string& output, std::string&) {
            output = "x";
            return true;
        });
        benchmark::DoNotOptimize(result.Ok);
    }
}

BENCHMARK(BM_IsolatedRunRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWmf96x48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEmf96x48)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);   // the metafiles are drawn with Qt
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
