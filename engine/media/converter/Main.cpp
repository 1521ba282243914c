// ovalon-metafile-converter wmf|emf <loader pid> <processor seconds> <address-space bytes>: draws the
// metafile on standard input and answers on standard output as media/ConverterProtocol.h says. Started by
// the picture loader, one process per picture; it ends with the loader, puts its limits on itself before
// it reads anything, and opens no file and no display of its own.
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

#include <sys/mman.h>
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

// Where standard output is a file (the loader's in-memory file), the drawing is made straight in it,
// behind the header's place: no buffer of its own and no copy. Null where that cannot be.
std::uint8_t* MapAnswer(const TMetafileDrawing& drawing) {
    struct stat info {};
    if (drawing.Width < 1 || drawing.Height < 1 || drawing.Width > MaxMetafileSide ||
        drawing.Height > MaxMetafileSide || fstat(1, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return nullptr;
    const std::size_t size = sizeof(TConverterHeader) + std::size_t(drawing.Width) * drawing.Height * 4;
    if (ftruncate(1, off_t(size)) != 0) return nullptr;
    void* answer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, 1, 0);
    if (answer != MAP_FAILED) return static_cast<std::uint8_t*>(answer);
    (void)ftruncate(1, 0);
    return nullptr;
}

TConverterHeader DrawingHeader(const QImage& canvas) {
    TConverterHeader header;
    std::memcpy(header.Magic, ConverterMagic, sizeof header.Magic);
    header.Kind = ConverterDrawing;
    header.Width = std::uint32_t(canvas.width());
    header.Height = std::uint32_t(canvas.height());
    return header;
}

bool Answer(bool drawn, const QImage& canvas, std::string problem) {
    if (drawn) {
        const TConverterHeader header = DrawingHeader(canvas);
        return WriteAll(&header, sizeof header) &&
               WriteAll(canvas.constBits(), std::size_t(canvas.sizeInBytes()));
    }
    if (problem.empty()) problem = "the converter failed";
    if (problem.size() > MaxConverterMessage) problem.resize(MaxConverterMessage);
    TConverterHeader header;
    std::memcpy(header.Magic, ConverterMagic, sizeof header.Magic);
    header.Kind = ConverterRefusal;
    header.Length = std::uint32_t(problem.size());
    return WriteAll(&header, sizeof header) && WriteAll(problem.data(), problem.size());
}

}   // namespace

int main(int argc, char** argv) {
    TConverterArguments arguments;
    if (!ReadConverterArguments(argc, argv, arguments)) {
        std::fprintf(stderr,
                     "usage: %s wmf|emf <loader pid> <processor seconds> <address-space bytes> < metafile > "
                     "drawing\n",
                     argv[0]);
        return 2;
    }
    const std::string& format = arguments.Format;
    std::string problem;
    if (!PrepareConverterProcess(arguments, problem)) std::_Exit(Answer(false, QImage(), problem) ? 0 : 1);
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
    std::uint8_t* answer = nullptr;
    bool drawn = false;
    try {
        drawn = format == "wmf" ? ConvertWmf(input, drawing, problem) : ConvertEmf(input, drawing, problem);
        if (drawn && (answer = MapAnswer(drawing)))
            canvas = QImage(answer + sizeof(TConverterHeader), drawing.Width, drawing.Height,
                            qsizetype(drawing.Width) * 4, QImage::Format_RGBA8888_Premultiplied);
        drawn = drawn && DrawSvg(drawing, canvas, problem);
    } catch (const std::exception& error) {
        problem = error.what();
        drawn = false;
    }
    if (answer && drawn && canvas.constBits() == answer + sizeof(TConverterHeader)) {
        const TConverterHeader header = DrawingHeader(canvas);
        std::memcpy(answer, &header, sizeof header);
        std::_Exit(0);
    }
    if (answer && ftruncate(1, 0) != 0) std::_Exit(1);
    // Nothing is left to flush or close: the process ends without tearing Qt down.
    std::_Exit(Answer(drawn, canvas, problem) ? 0 : 1);
}
