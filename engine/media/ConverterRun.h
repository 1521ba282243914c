#pragma once
// Draws a metafile in the converter program, a process of its own: libwmf, libemf2svg and Qt SVG are old
// or heavy on outside input, so their crashes, hangs, memory use and changes to process-wide state
// (fontconfig, signal handlers) stay out of the program, which does not even link them.
//
// The program is "ovalon-metafile-converter" in the folder of the running executable (read from
// /proc/self/exe): the build and an install put it beside OvalonStudio and OvalonSaver. Nothing from
// outside (environment, files, arguments) can name another program; only tests replace it, in code.
#include "media/PictureReaders.h"

#include <cstdint>
#include <string>

namespace ovalon::picture_detail {

struct TConverterSetup {
    std::string Program;   // absolute path of the converter
    int CpuSeconds = 20;   // processor time; a busy machine slows the converter down, but adds none
    int WallSeconds = 120;   // backstop for a converter that waits on something instead of working
    // A converter that has used less than a hundredth of this in processor time over this long is asleep
    // or stopped, and is ended: well before the backstop, and never a working one on a crowded machine.
    int IdleSeconds = 10;
    // The largest drawing needs about 500 MiB of address space. Qt's painting waits for ever when it
    // cannot start a helper thread, so the limit is generous; the backstop ends such a converter.
    std::uint64_t AddressSpace = std::uint64_t(2) << 30;
};

// The converter beside the running executable, with the standard limits.
TConverterSetup DefaultConverterSetup();

// Tests only: another converter or other limits for every following load; an empty Program restores
// the default.
void SetConverterSetupForTests(const TConverterSetup& setup);

// Runs the converter on the checked file and reads the drawing straight into the picture. Fails with
// the converter's reason, or with "the converter took too long" (processor or wall-clock limit), "the
// converter stopped working" (idle), "the conversion was interrupted" (SetPictureLoadInterruption),
// "the converter failed on this file" (it died or answered garbage), or "the metafile converter <path>
// cannot be started (<reason>)".
TPictureImage RunMetafileConverter(const TPictureInput& input, const char* format, const char* argument);

}   // namespace ovalon::picture_detail
