// What the metafile converter program does with the bytes it is handed, in this process rather than
// through the program: the record checks, libwmf or libemf2svg making SVG of the records
// (OVALON_FUZZ_CONVERT picks the format at build time), and Qt SVG drawing it. A refusal is fine; what
// is accepted must have a usable size and be drawn at it.
#include "converter/MetafileDrawing.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

using namespace ovalon;
using namespace ovalon::picture_detail;

// Qt's font matching keeps fontconfig patterns it never frees; those are not the drawing's leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // As in the converter: Qt SVG's text needs a GUI application, which needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    // The converter keeps Qt's warnings about odd drawings to itself; so does this.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPictureInput input;
    input.Data = data;
    input.Size = size;
    input.Name = "fuzz";
    input.Limits.MaxPixels = 2048 * 2048;   // bitmaps in records: keeps every input quick
    TMetafileDrawing drawing;
    std::string problem;
    // The converter's own way: whatever fails is its refusal.
    try {
        if (!OVALON_FUZZ_CONVERT(input, drawing, problem)) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    if (drawing.Width < 1 || drawing.Height < 1 || drawing.Width > MaxMetafileSide ||
        drawing.Height > MaxMetafileSide)
        std::abort();
    // Drawn at no more than 256 on its longer side: the drawing's size only scales the SVG, and the
    // largest canvas would make each input slow.
    const int longer = std::max(drawing.Width, drawing.Height);
    if (longer > 256) {
        drawing.Width = std::max(1, int(std::int64_t(drawing.Width) * 256 / longer));
        drawing.Height = std::max(1, int(std::int64_t(drawing.Height) * 256 / longer));
    }
    QImage canvas;
    try {
        if (DrawSvg(drawing, canvas, problem) &&
            (canvas.width() != drawing.Width || canvas.height() != drawing.Height ||
             canvas.format() != QImage::Format_RGBA8888))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
