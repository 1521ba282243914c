/*
 * Chooses a reader by the file name's extension, reads the file's bytes under a size cap and hands
 * them to that reader. LoadPicture checks the path is a regular file, maps the extension through
 * ReaderFor, then lets ReadWholeFile judge the first PictureHeadBytes with the reader's header
 * check before reading the rest. It also holds helpers shared by the readers: the failure message,
 * the size limits, alpha detection and the pixel size of metafiles.
 */
#include "media/PictureLoader.h"

#include "media/PictureReaders.h"
#include "values/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace ovalon {
namespace {

// No picture the readers accept comes near this; larger files are refused before reading them.
constexpr std::int64_t MaxPictureFileSize = std::int64_t(2) << 30;

// The text after the last dot, only when that dot comes after the last slash: "a.tar.gz" gives
// "gz", "dir.v/file" and "name." give "".
std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot + 1);
}

// Lowers ASCII letters only, whatever the locale; every other byte stays as it is.
std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return text;
}

using TReader = TPictureImage (*)(const TPictureInput&);

TReader ReaderFor(const std::string& extension) {
    const std::string ext = AsciiLower(extension);
    if (ext == "bmp") return ReadBmp;
    if (ext == "ico") return ReadIco;
    if (ext == "jpg" || ext == "jpeg") return ReadJpeg;
    if (ext == "wmf") return ReadWmf;
    if (ext == "emf") return ReadEmf;
    return nullptr;
}

[[noreturn]] void ThrowCouldNotOpen(const std::string& fileName) {
    throw Exception(Format("Could not open file: %s", fileName.c_str()));
}

using THeaderCheck = void (*)(const TPictureInput&, std::uint64_t);

// Only the BMP, ICO and JPEG readers have a header check; metafiles are read whole with none.
THeaderCheck HeaderCheckFor(TReader reader) {
    if (reader == ReadBmp) return CheckBmpHeader;
    if (reader == ReadIco) return CheckIcoHeader;
    if (reader == ReadJpeg) return CheckJpegHeader;
    return nullptr;
}

// The file's bytes. Its first bytes are judged by the reader's header check before the rest is read,
// so that a huge file with a header the reader refuses costs no more than those bytes.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, const char* format,
                                        THeaderCheck checkHeader) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) ThrowCouldNotOpen(fileName);
    // fstat judges the file that was opened, even if the path changed after the stat in
    // LoadPicture.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) ThrowCouldNotOpen(fileName);
    if (info.st_size > MaxPictureFileSize)
        throw Exception(Format("Invalid %s picture %s: the file is too large", format, fileName.c_str()));
    const std::size_t size = std::size_t(info.st_size);
    // A file no longer than PictureHeadBytes is read at once and skips the header check.
    const std::size_t headSize = std::min(size, PictureHeadBytes);
    std::vector<std::uint8_t> bytes(headSize);
    std::size_t got = headSize ? std::fread(bytes.data(), 1, headSize, file.get()) : 0;
    // For a 102400-byte file, 65536 bytes are read and checked with fileSize 102400; only then are
    // the other 36864 bytes read.
    if (got == headSize && size > headSize) {
        if (checkHeader) {
            TPictureInput head;
            head.Data = bytes.data();
            head.Size = got;
            head.Name = fileName;
            // A refused header throws here, so the rest of the file is never read.
            checkHeader(head, size);
        }
        bytes.resize(size);
        got += std::fread(bytes.data() + headSize, 1, size - headSize, file.get());
    }
    if (std::ferror(file.get()) != 0) ThrowCouldNotOpen(fileName);
    bytes.resize(got);   // a file that shrank while being read is judged by what was read
    return bytes;
}

// Any other reader is named EMF; readers come only from ReaderFor, whose fifth is ReadEmf.
const char* FormatName(TReader reader) {
    if (reader == ReadBmp) return "BMP";
    if (reader == ReadIco) return "ICO";
    if (reader == ReadJpeg) return "JPEG";
    if (reader == ReadWmf) return "WMF";
    return "EMF";
}

}   // namespace

TPictureImage LoadPicture(const std::string& fileName) {
    struct stat info {};
    // An empty name, a missing path and a directory or device all give the same "Could not open"
    // message.
    if (fileName.empty() || stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        ThrowCouldNotOpen(fileName);

    const std::string extension = ExtensionOf(fileName);
    const TReader reader = ReaderFor(extension);
    if (!reader) throw Exception(Format("Unknown picture file extension (.%s)", extension.c_str()));

    const std::vector<std::uint8_t> bytes =
        ReadWholeFile(fileName, FormatName(reader), HeaderCheckFor(reader));
    TPictureInput input;
    input.Data = bytes.data();
    input.Size = bytes.size();
    input.Name = fileName;
    return reader(input);
}

namespace picture_detail {

void Fail(const TPictureInput& input, const char* format, const std::string& problem) {
    throw Exception(Format("Invalid %s picture %s: %s", format, input.Name.c_str(), problem.c_str()));
}

void CheckSize(const TPictureInput& input, const char* format, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0)
        Fail(input, format,
             Format("the picture size %lldx%lld is empty", (long long)width, (long long)height));
    // 20000x10 fails on its side with MaxSide 16384; the message names MaxSide even when only
    // MaxPixels is exceeded.
    if (width > input.Limits.MaxSide || height > input.Limits.MaxSide ||
        width * height > input.Limits.MaxPixels)
        Fail(input, format,
             Format("the picture size %lldx%lld is larger than %dx%d", (long long)width, (long long)height,
                    input.Limits.MaxSide, input.Limits.MaxSide));
}

void UpdateHasAlpha(TPictureImage& image) {
    image.HasAlpha = false;
    // Alpha sits at bytes 3, 7, 11 and so on; the scan stops at the first one below 255, and an
    // empty image gives false.
    for (std::size_t i = 3; i < image.Rgba.size(); i += 4)
        if (image.Rgba[i] != 255) {
            image.HasAlpha = true;
            return;
        }
}

// 2 by 1 inches gives 192x96. A size under half a pixel, NaN or huge falls back to the default:
// aspect 2 gives 256x128, aspect 0.5 gives 128x256. 100 by 50 inches gives 9600x4800, scaled to
// 4096x2048.
void MetafilePixelSize(double widthInches, double heightInches, double aspect, int& width, int& height) {
    double w = widthInches * 96.0, h = heightInches * 96.0;
    if (!(w >= 0.5 && h >= 0.5 && w < 1e12 && h < 1e12)) {
        // An aspect outside 1e-4 to 1e4, or NaN, becomes a square of 256x256.
        if (!(aspect > 1e-4 && aspect < 1e4)) aspect = 1.0;
        w = aspect >= 1.0 ? DefaultMetafileSide : DefaultMetafileSide * aspect;
        h = aspect >= 1.0 ? DefaultMetafileSide / aspect : DefaultMetafileSide;
    }
    const double longer = std::max(w, h);
    if (longer > MaxMetafileSide) {
        w = w * MaxMetafileSide / longer;
        h = h * MaxMetafileSide / longer;
    }
    // Clamped because a near-limit aspect such as 1.1e-4 gives a side of about 0.03 pixels, which
    // rounds to 0.
    width = std::clamp(int(w + 0.5), 1, MaxMetafileSide);
    height = std::clamp(int(h + 0.5), 1, MaxMetafileSide);
}

}   // namespace picture_detail
}   // namespace ovalon
