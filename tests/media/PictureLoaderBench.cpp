// Time to load a full-HD picture from a file, JPEG and 24-bit BMP; the small metafile fixtures, whose
// converter runs as a program of its own; and a metafile drawn at the largest side, through the loader
// beside the converter's own drawing in this process, with the peak memory of each.
#include "media/PictureFiles.h"
#include "media/ConverterRun.h"
#include "media/PictureLoader.h"
#include "support/PeakMemory.h"

#include "converter/MetafileDrawing.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <jpeglib.h>

namespace {

using namespace ovalon;
using namespace ovalon::testing;

constexpr int Width = 1920, Height = 1080;

struct TFiles {
    QTemporaryDir Folder;
    std::string Jpeg, Bmp;

    TFiles() {
        const std::vector<std::uint8_t> rgb = PhotoSamples(Width, Height);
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

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(std::size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    return bytes;
}

// The floor for the BMP reader: read the file, then turn its bottom-up BGR rows into RGBA.
void BM_PlainReadAndConvertBmp1920x1080(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = ReadAll(Files().Bmp);
        const std::uint8_t* pixels = bytes.data() + 54;
        const std::size_t stride = (std::size_t(Width) * 3 + 3) & ~std::size_t(3);
        std::vector<std::uint8_t> rgba(std::size_t(Width) * Height * 4);
        for (int y = 0; y < Height; ++y) {
            const std::uint8_t* src = pixels + std::size_t(Height - 1 - y) * stride;
            std::uint8_t* out = rgba.data() + std::size_t(y) * Width * 4;
            for (int x = 0; x < Width; ++x, src += 3, out += 4) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
                out[3] = 255;
            }
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}

// The floor for the JPEG reader: libjpeg-turbo decoding the file to RGBA rows of one buffer.
void BM_PlainLibjpegDecode1920x1080(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = ReadAll(Files().Jpeg);
        jpeg_decompress_struct d;
        jpeg_error_mgr error;
        d.err = jpeg_std_error(&error);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&d);
        std::vector<std::uint8_t> rgba(std::size_t(d.output_width) * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = rgba.data() + std::size_t(d.output_scanline) * d.output_width * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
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

// halves.wmf (162 bytes) with a placeable box of 16000 x 16000 pixels: drawn at 4096 x 4096.
const std::string& LargeWmf() {
    static const std::string path = [] {
        std::string bytes = ReadFile(std::string(OVALON_MEDIA_FIXTURES) + "/halves.wmf");
        const std::int16_t box[4] = {0, 0, 16000, 16000};
        std::memcpy(bytes.data() + 6, box, sizeof box);
        bytes[14] = 96;   // units per inch
        bytes[15] = 0;
        const std::string file = Files().Folder.filePath("large.wmf").toStdString();
        WriteFile(file, bytes);
        return file;
    }();
    return path;
}

// Peak resident memory of this process and of the largest converter it started, in MB.
void ReportPeakMemory(benchmark::State& state) {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["peak_MB"] = double(self.ru_maxrss) / 1024.0;
    state.counters["converter_peak_MB"] = double(children.ru_maxrss) / 1024.0;
}

// Through the loader: start the converter, which draws, and read its pixels.
void BM_LoadWmf4096x4096(benchmark::State& state) {
    for (auto _ : state) {
        TPictureImage image = LoadPicture(LargeWmf());
        benchmark::DoNotOptimize(image.Rgba.data());
    }
    ReportPeakMemory(state);
}

// The reference: the converter's own work, converting and drawing, here in this process.
void BM_ConverterDrawsWmf4096x4096(benchmark::State& state) {
    const std::string bytes = ReadFile(LargeWmf());
    TPictureInput input;
    input.Data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    input.Size = bytes.size();
    for (auto _ : state) {
        picture_detail::TMetafileDrawing drawing;
        QImage canvas;
        std::string problem;
        if (!picture_detail::ConvertWmf(input, drawing, problem) ||
            !picture_detail::DrawSvg(drawing, canvas, problem))
            state.SkipWithError(problem.c_str());
        benchmark::DoNotOptimize(canvas.constBits());
    }
    ReportPeakMemory(state);
}

// RLE8 files under 1 MB: the largest claim one may make, 8192 x 7691 pixels in a file of 999,918 bytes
// (runs of 128 pixels, 64 pixels to a byte of codes), loaded; and a file of 999,000 bytes whose data is
// one end code claiming 11279 x 11279 pixels, refused. Each with the growth of peak memory while it is read.
std::string RleFile(const char* name, int width, int height, const std::vector<std::uint8_t>& codes) {
    std::vector<std::uint8_t> palette(8 * 4, 0x40);
    const std::string path = Files().Folder.filePath(name).toStdString();
    WriteFile(path, BmpFile(InfoHeader(width, height, 8, 1, 8), palette, codes));
    return path;
}

void LoadMeasured(benchmark::State& state, const std::string& path, int pixels) {
    std::size_t fileSize = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        fileSize = std::size_t(std::ftell(file));
        std::fclose(file);
    }
    const auto load = [&] {
        try {
            TPictureImage image = LoadPicture(path);
            benchmark::DoNotOptimize(image.Rgba.data());
        } catch (const std::exception&) {
        }
    };
    const std::size_t growth = PeakMemoryGrowth(load);
    for (auto _ : state) load();
    state.counters["file_bytes"] = double(fileSize);
    state.counters["peak_growth_MB"] = double(growth) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_LoadRle8LargestClaimUnder1MB(benchmark::State& state) {
    static const std::string path = [] {
        std::vector<std::uint8_t> codes;
        for (int y = 0; y < 7691; ++y) {
            for (int x = 0; x < 8192; x += 128) codes.insert(codes.end(), {128, std::uint8_t(x / 128 % 8)});
            codes.insert(codes.end(), {0, 0});
        }
        codes.insert(codes.end(), {0, 1});
        return RleFile("largest.bmp", 8192, 7691, codes);
    }();
    LoadMeasured(state, path, 8192 * 7691);
}

void BM_RefuseRle8EndCodeClaiming11279x11279(benchmark::State& state) {
    static const std::string path = [] {
        std::vector<std::uint8_t> codes = {0, 1};
        codes.resize(999000 - 14 - 40 - 32, 0);
        return RleFile("end-code.bmp", 11279, 11279, codes);
    }();
    LoadMeasured(state, path, 0);
}

// A load takes about half a second: warmed up, and run long enough for several iterations.
BENCHMARK(BM_LoadRle8LargestClaimUnder1MB)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(3.0);
BENCHMARK(BM_RefuseRle8EndCodeClaiming11279x11279)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConverterDrawsWmf4096x4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWmf4096x4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibjpegDecode1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndConvertBmp1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWmf96x48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEmf96x48)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);   // the reference draws metafiles with Qt here
    picture_detail::TConverterSetup converter;
    converter.Program = OVALON_METAFILE_CONVERTER;
    picture_detail::SetConverterSetupForTests(converter);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
