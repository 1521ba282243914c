/*
 * Builds picture files as byte vectors in memory. The multi-byte fields are written little-endian
 * through PutU16 and PutU32. BmpFile wraps the parts made by InfoHeader and PackRows in a BMP file
 * header. JpegFile encodes through libjpeg, and PngFile through Qt. PhotoSamples gives repeatable
 * RGB input for them.
 */
#include "media/PictureFiles.h"

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace ovalon::testing {

// Low byte first; only the low 16 bits of `value` are kept.
void PutU16(TBytes& out, unsigned value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void PutU32(TBytes& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

TBytes BmpFile(const TBytes& dibHeader, const TBytes& palette, const TBytes& pixels) {
    TBytes out = {'B', 'M'};
    // The pixel data starts after the 14-byte file header, the DIB header and the palette. For a 9
    // x 3 1-bit file: 14 + 40 + 8 = 62, plus 12 bytes of rows, making a file size of 74.
    const std::uint32_t offset = 14 + std::uint32_t(dibHeader.size() + palette.size());
    PutU32(out, offset + std::uint32_t(pixels.size()));
    PutU32(out, 0);
    PutU32(out, offset);
    out.insert(out.end(), dibHeader.begin(), dibHeader.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

TBytes InfoHeader(int width, int height, int bitCount, std::uint32_t compression, std::uint32_t colorsUsed,
                  std::uint32_t headerSize, const std::uint32_t masks[4]) {
    TBytes out;
    PutU32(out, headerSize);
    PutU32(out, std::uint32_t(width));
    PutU32(out, std::uint32_t(height));
    PutU16(out, 1);
    PutU16(out, unsigned(bitCount));
    PutU32(out, compression);
    PutU32(out, 0);
    // 2835 pixels a metre, about 72 dpi, both ways. The image size before it is left at 0.
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, colorsUsed);
    PutU32(out, 0);
    // Extra headers get the four masks (or zeros), and resize pads the rest of the header with
    // zeros. A 124-byte header has 56 bytes filled.
    if (headerSize > 40)
        for (int i = 0; i < 4; ++i) PutU32(out, masks ? masks[i] : 0);
    out.resize(headerSize, 0);
    return out;
}

TBytes JpegFile(int width, int height, TJpegKind kind, const std::vector<std::uint8_t>& samples,
                int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    // `samples` must hold width * height * components bytes, read row by row below.
    const int components = kind == TJpegKind::Grey ? 1 : kind == TJpegKind::AdobeCmyk ? 4 : 3;
    c.input_components = components;
    c.in_color_space = kind == TJpegKind::Grey        ? JCS_GRAYSCALE
                       : kind == TJpegKind::AdobeCmyk ? JCS_CMYK
                                                      : JCS_RGB;
    // libjpeg chooses its defaults from in_color_space, so this must come after the colour space
    // is set.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (kind == TJpegKind::Progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + std::size_t(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    TBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated the buffer with malloc, so it is freed only after the bytes are
    // copied out.
    std::free(buffer);
    return out;
}

TBytes PngFile(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // QImage wraps `rgba` without copying, so the vector must outlive the save; rows are width * 4
    // bytes.
    QImage image(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot write PNG");
    const QByteArray& data = buffer.data();
    return TBytes(data.begin(), data.end());
}

std::vector<std::uint8_t> PhotoSamples(int width, int height) {
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A fixed seed and linear congruential step make the texture the same on every run.
            // Its top bits add 0..31 to blue.
            noise = noise * 1103515245u + 12345u;
            std::uint8_t* p = rgb.data() + (std::size_t(y) * width + x) * 3;
            // The gradient reaches 254 at the last column or row: 1919 * 255 / 1920 = 254.
            p[0] = std::uint8_t(x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(((x ^ y) & 0x3F) + ((noise >> 24) & 0x1F));
        }
    return rgb;
}

}   // namespace ovalon::testing
