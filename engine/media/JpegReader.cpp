// JPEG through libjpeg-turbo: baseline and progressive, greyscale, colour and CMYK.
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace ovalon {
namespace {

constexpr const char* Jpeg = "JPEG";

// More scans than any encoder writes; corrupt progressive files can otherwise ask for thousands.
constexpr int MaxScans = 1000;

// Every 8 x 8 block of the image's fullest component takes at least one bit of coded data, so a
// file holds at most this many blocks per byte; a size beyond what the file can fill is refused
// before anything is allocated.
constexpr std::int64_t MaxBlocksPerByte = 8;

struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool SawEnd;   // the data ended before an end marker
    char EndMessage[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    if (error->SawEnd)
        std::memcpy(error->Message, error->EndMessage, sizeof error->Message);   // the cause
    else
        (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Warnings that mean pixel data was lost (the rest of the image would be grey) are failures;
// the harmless ones are ignored. The end of the data is judged once decoding is over: a file
// that lacks only its end marker has every row.
void OnMessage(j_common_ptr info, int level) {
    if (level != -1) return;
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
        if (!error->SawEnd) (*info->err->format_message)(info, error->EndMessage);
        error->SawEnd = true;
        break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        OnError(info);
    default:
        break;
    }
}

void OnProgress(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MaxScans) {
        auto* error = reinterpret_cast<TJpegError*>(info->err);
        std::snprintf(error->Message, sizeof error->Message, "the file has more than %d scans", MaxScans);
        std::longjmp(error->Jump, 1);
    }
}

// Everything libjpeg may jump out of lives in plain C data, so the jump skips no destructor.
// Returns false with the message in `error`.
// Whether every component got all its data, for a file whose data ended before its end marker.
bool AllScansSeen(const jpeg_decompress_struct& d) {
    for (int c = 0; c < d.num_components; ++c) {
        if (!d.comp_info[c].quant_table) return false;   // never in a scan
        if (d.progressive_mode && d.coef_bits)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (d.coef_bits[c][k] != 0) return false;   // coefficient bits still missing
    }
    return true;
}

// The size from the header against the limits and against what a file of `fileSize` bytes can fill.
void JudgeSize(const jpeg_decompress_struct& d, const TPictureInput& input, std::uint64_t fileSize,
               bool& sizeRefused, bool& dataRefused) {
    if (std::int64_t(d.image_width) * d.image_height > input.Limits.MaxPixels ||
        d.image_width > unsigned(input.Limits.MaxSide) || d.image_height > unsigned(input.Limits.MaxSide)) {
        sizeRefused = true;
        return;
    }
    const std::uint64_t blocks =
        ((std::uint64_t(d.image_width) + 7) / 8) * ((std::uint64_t(d.image_height) + 7) / 8);
    if (blocks > MaxBlocksPerByte * fileSize) dataRefused = true;
}

bool Decode(jpeg_decompress_struct& d, TJpegError& error, const TPictureInput& input, TPictureImage& image,
            std::vector<std::uint8_t>& row, bool& sizeRefused, bool& dataRefused) {
    if (setjmp(error.Jump)) return false;
    jpeg_mem_src(&d, input.Data, static_cast<unsigned long>(input.Size));
    jpeg_read_header(&d, TRUE);
    JudgeSize(d, input, input.Size, sizeRefused, dataRefused);
    if (sizeRefused || dataRefused) return false;
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);

    image.Width = int(d.output_width);
    image.Height = int(d.output_height);
    // Rows are decoded into one row buffer and appended, so the image's memory is written only as
    // rows arrive: a file that fails part-way has not cleared the whole picture first.
    const std::size_t rowBytes = std::size_t(image.Width) * 4;
    image.Rgba.reserve(rowBytes * std::size_t(image.Height));
    row.resize(rowBytes);
    // Adobe writes CMYK inverted (0 = full ink); files without the Adobe marker store it plainly.
    const bool inverted = d.saw_Adobe_marker;
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows = row.data();
        jpeg_read_scanlines(&d, &rows, 1);
        if (cmyk)
            for (int x = 0; x < image.Width; ++x) {
                std::uint8_t* p = row.data() + x * 4;
                const unsigned c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1],
                               y = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
                p[0] = std::uint8_t((c * k + 127) / 255);
                p[1] = std::uint8_t((m * k + 127) / 255);
                p[2] = std::uint8_t((y * k + 127) / 255);
                p[3] = 255;
            }
        image.Rgba.insert(image.Rgba.end(), row.begin(), row.end());
    }
    // Judged before finishing, which frees the scan state. Files of several scans have read all
    // their data by now; a file of one scan that has given every row is whole.
    if (error.SawEnd && !AllScansSeen(d)) {
        std::memcpy(error.Message, error.EndMessage, sizeof error.Message);
        return false;
    }
    jpeg_finish_decompress(&d);
    return true;
}

// The first bytes of a JPEG file, the error handling and the memory bound: what every read starts with.
class TJpegReading {
public:
    explicit TJpegReading(const TPictureInput& input) {
        if (input.Size < 3 || input.Data[0] != 0xFF || input.Data[1] != 0xD8)
            picture_detail::Fail(input, Jpeg, "the file does not start with a JPEG marker");
        std::memset(&Error, 0, sizeof Error);
        D.err = jpeg_std_error(&Error.Manager);
        Error.Manager.error_exit = OnError;
        Error.Manager.emit_message = OnMessage;
        std::memset(&Progress, 0, sizeof Progress);
        Progress.progress_monitor = OnProgress;
        jpeg_create_decompress(&D);
        D.progress = &Progress;
        // Enough for the largest allowed picture with four full-resolution components held as
        // coefficients (progressive files), plus working space; libjpeg fails cleanly beyond it.
        D.mem->max_memory_to_use = long(std::min<std::int64_t>(
            input.Limits.MaxPixels * 8 + (std::int64_t(64) << 20), std::int64_t(LONG_MAX)));
    }
    ~TJpegReading() { jpeg_destroy_decompress(&D); }
    TJpegReading(const TJpegReading&) = delete;
    TJpegReading& operator=(const TJpegReading&) = delete;

    jpeg_decompress_struct D;
    TJpegError Error;

private:
    jpeg_progress_mgr Progress;
};

void FailOnSize(const TPictureInput& input, const jpeg_decompress_struct& d, bool sizeRefused,
                bool dataRefused) {
    const std::int64_t width = d.image_width, height = d.image_height;
    if (sizeRefused) picture_detail::CheckSize(input, Jpeg, width, height);
    if (dataRefused)
        picture_detail::Fail(
            input, Jpeg,
            Format("the file's data cannot fill %lldx%lld pixels", (long long)width, (long long)height));
}

bool ReadHeader(jpeg_decompress_struct& d, TJpegError& error, const TPictureInput& input) {
    if (setjmp(error.Jump)) return false;
    jpeg_mem_src(&d, input.Data, static_cast<unsigned long>(input.Size));
    jpeg_read_header(&d, TRUE);
    return true;
}

}   // namespace

TPictureImage ReadJpeg(const TPictureInput& input) {
    TJpegReading reading(input);
    TPictureImage image;
    std::vector<std::uint8_t> row;
    bool sizeRefused = false, dataRefused = false;
    const bool ok = Decode(reading.D, reading.Error, input, image, row, sizeRefused, dataRefused);
    FailOnSize(input, reading.D, sizeRefused, dataRefused);
    if (!ok) picture_detail::Fail(input, Jpeg, reading.Error.Message);
    image.HasAlpha = false;
    return image;
}

void CheckJpegHeader(const TPictureInput& head, std::uint64_t fileSize) {
    if (head.Size < 3 && fileSize > head.Size) return;
    TJpegReading reading(head);
    const bool ok = ReadHeader(reading.D, reading.Error, head);
    if (reading.Error.SawEnd) return;   // the header goes on beyond the bytes at hand
    if (!ok) picture_detail::Fail(head, Jpeg, reading.Error.Message);
    bool sizeRefused = false, dataRefused = false;
    JudgeSize(reading.D, head, std::max<std::uint64_t>(fileSize, head.Size), sizeRefused, dataRefused);
    FailOnSize(head, reading.D, sizeRefused, dataRefused);
}

}   // namespace ovalon
