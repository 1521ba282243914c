// ovalon-metafile-converter wmf|emf: draws the metafile on standard input and answers on standard
// output as media/ConverterProtocol.h says. Started by the picture loader, one process per picture, with
// limits on its processor time and memory; it opens no file and no display of its own.
#include "converter/MetafileDrawing.h"

#include "media/ConverterProtocol.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ovalon;
using namespace ovalon::picture_detail;

// As much as the loader hands over at most.
constexpr std::size_t MaxInput = std::size_t(2) << 30;

bool ReadInput(std::vector<std::uint8_t>& bytes) {
    struct stat info {};
    if (fstat(0, &info) == 0 && S_ISREG(info.st_mode) && std::uint64_t(info.st_size) <= MaxInput)
        bytes.reserve(std::size_t(info.st_size));
    std::size_t used = 0;
    while (true) {
        if (used == bytes.size()) {
            if (bytes.size() >= MaxInput) return false;
            bytes.resize(std::min(MaxInput, std::max<std::size_t>(bytes.capacity(), used + 65536)) + 1);
        }
        const ssize_t n = read(0, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        used += std::size_t(n);
    }
    bytes.resize(used);
    return used <= MaxInput;
}

bool WriteAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool Answer(bool drawn, const QImage& canvas, std::string problem) {
    TConverterHeader header;
    std::memcpy(header.Magic, ConverterMagic, sizeof header.Magic);
    if (drawn) {
        header.Kind = ConverterDrawing;
        header.Width = std::uint32_t(canvas.width());
        header.Height = std::uint32_t(canvas.height());
        return WriteAll(&header, sizeof header) &&
               WriteAll(canvas.constBits(), std::size_t(canvas.sizeInBytes()));
    }
    if (problem.empty()) problem = "the converter failed";
    if (problem.size() > MaxConverterMessage) problem.resize(MaxConverterMessage);
    header.Kind = ConverterRefusal;
    header.Length = std::uint32_t(problem.size());
    return WriteAll(&header, sizeof header) && WriteAll(problem.data(), problem.size());
}

}   // namespace

int main(int argc, char** argv) {
    const std::string format = argc == 2 ? argv[1] : "";
    if (format != "wmf" && format != "emf") {
        std::fprintf(stderr, "usage: %s wmf|emf < metafile > drawing\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadInput(bytes)) return 1;

    // Text in the drawing needs Qt's font database, which needs a GUI application; it never shows
    // anything, so it needs no display either.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's warnings (a missing runtime folder, say) would land in the program's own output; the answer
    // carries what the loader needs.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);

    TPictureInput input;
    input.Data = bytes.data();
    input.Size = bytes.size();
    TMetafileDrawing drawing;
    QImage canvas;
    std::string problem;
    bool drawn = false;
    try {
        drawn = (format == "wmf" ? ConvertWmf(input, drawing, problem) : ConvertEmf(input, drawing, problem)) &&
                DrawSvg(drawing, canvas, problem);
    } catch (const std::exception& error) {
        problem = error.what();
    }
    // Nothing is left to flush or close: the process ends without tearing Qt down.
    std::_Exit(Answer(drawn, canvas, problem) ? 0 : 1);
}
