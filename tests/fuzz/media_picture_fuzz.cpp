// One picture reader (chosen by OVALON_FUZZ_READER at build time) on arbitrary bytes: it may refuse
// the input with an ovalon::Exception, and what it accepts must be a whole image. Its header check
// (OVALON_FUZZ_HEADER_CHECK, where it has one) must agree with it.
#include "media/PictureReaders.h"
#include "values/Exception.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>

using namespace ovalon;

// Qt's font matching keeps fontconfig patterns it never frees; those are not the readers' leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The metafile readers draw with Qt, which needs a GUI application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPictureInput input;
    input.Data = data;
    input.Size = size;
    input.Name = "fuzz";
    input.Limits.MaxPixels = 2048 * 2048;   // keeps every input quick; the side limit stays as in use
#ifdef OVALON_FUZZ_HEADER_CHECK
    // The header check, on the first half of the input as the first bytes of a file of its size and on
    // all of it, refuses only what the reader refuses, and with the reader's message.
    std::string refusal;
    for (const std::size_t headSize : {size / 2, size}) {
        TPictureInput head = input;
        head.Size = headSize;
        try {
            OVALON_FUZZ_HEADER_CHECK(head, size);
        } catch (const Exception& error) {
            refusal = error.what();
            break;
        }
    }
    if (!refusal.empty()) {
        try {
            OVALON_FUZZ_READER(input);
        } catch (const Exception& error) {
            if (refusal == error.what()) return 0;
        }
        std::abort();
    }
#endif
    try {
        const TPictureImage image = OVALON_FUZZ_READER(input);
        if (image.Width <= 0 || image.Height <= 0 || image.Width > MaxPictureSide ||
            image.Height > MaxPictureSide || image.Rgba.size() != std::size_t(image.Width) * image.Height * 4)
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
