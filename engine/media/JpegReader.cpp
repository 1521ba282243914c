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

struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Warnings that mean pixel data was lost (the rest of the image would be grey) are failures;
// the harmless ones are ignored.
void OnMessage(j_common_ptr info, int level) {
    if (level != -1) return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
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
bool Decode(jpeg_decompress_struct& d, TJpegError& error, const TPictureInput& input, TPictureImage& image,
            std::vector<std::uint8_t>& cmykRow, bool& sizeRefused) {
    if (setjmp(error.Jump)) return false;
    jpeg_mem_src(&d, input.Data, static_cast<unsigned long>(input.Size));
    jpeg_read_header(&d, TRUE);
    if (std::int64_t(d.image_width) * d.image_height > input.Limits.MaxPixels ||
        d.image_width > unsigned(input.Limits.MaxSide) || d.image_height > unsigned(input.Limits.MaxSide)) {
        sizeRefused = true;
        return false;
    }
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);

    image.Width = int(d.output_width);
    image.Height = int(d.output_height);
    image.Rgba.resize(std::size_t(image.Width) * image.Height * 4);
    if (cmyk) cmykRow.resize(std::size_t(image.Width) * 4);
    // Adobe writes CMYK inverted (0 = full ink); files without the Adobe marker store it plainly.
    const bool inverted = d.saw_Adobe_marker;
    while (d.output_scanline < d.output_height) {
        std::uint8_t* out = image.Rgba.data() + std::size_t(d.output_scanline) * image.Width * 4;
        JSAMPROW row = cmyk ? cmykRow.data() : out;
        jpeg_read_scanlines(&d, &row, 1);
        if (cmyk)
            for (int x = 0; x < image.Width; ++x) {
                const std::uint8_t* p = cmykRow.data() + x * 4;
                const unsigned c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1],
                               y = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
                out[x * 4 + 0] = std::uint8_t((c * k + 127) / 255);
                out[x * 4 + 1] = std::uint8_t((m * k + 127) / 255);
                out[x * 4 + 2] = std::uint8_t((y * k + 127) / 255);
                out[x * 4 + 3] = 255;
            }
    }
    jpeg_finish_decompress(&d);
    return true;
}

}   // namespace

TPictureImage ReadJpeg(const TPictureInput& input) {
    if (input.Size < 3 || input.Data[0] != 0xFF || input.Data[1] != 0xD8)
        picture_detail::Fail(input, Jpeg, "the file does not start with a JPEG marker");

    jpeg_decompress_struct d;
    TJpegError error;
    std::memset(&error, 0, sizeof error);
    d.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = OnError;
    error.Manager.emit_message = OnMessage;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = OnProgress;
    jpeg_create_decompress(&d);
    d.progress = &progress;
    // Enough for the largest allowed picture with four full-resolution components held as
    // coefficients (progressive files), plus working space; libjpeg fails cleanly beyond it.
    d.mem->max_memory_to_use = long(std::min<std::int64_t>(
        input.Limits.MaxPixels * 8 + (std::int64_t(64) << 20), std::int64_t(LONG_MAX)));

    TPictureImage image;
    std::vector<std::uint8_t> cmykRow;
    bool sizeRefused = false;
    const bool ok = Decode(d, error, input, image, cmykRow, sizeRefused);
    const std::int64_t width = d.image_width, height = d.image_height;
    jpeg_destroy_decompress(&d);
    if (sizeRefused) picture_detail::CheckSize(input, Jpeg, width, height);
    if (!ok) picture_detail::Fail(input, Jpeg, error.Message);
    image.HasAlpha = false;
    return image;
}

}   // namespace ovalon
