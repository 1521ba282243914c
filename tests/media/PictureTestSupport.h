/*
 * Helpers for picture reader tests: reading one pixel from a loaded image's RGBA buffer, comparing
 * pixels within a tolerance, locating fixture files, and a gtest fixture that owns a temporary
 * folder. Tests write bytes into that folder with Write, load them through LoadPicture with Load,
 * or get the thrown message with FailureOf. SetUp stops a test when the folder could not be
 * created.
 */
#pragma once
// Shared by the picture reader tests: a temporary folder and pixel access.
#include "media/PictureFiles.h"
#include "media/PictureLoader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace ovalon::testing {

using TRgba = std::array<int, 4>;

inline TRgba PixelAt(const TPictureImage& image, int x, int y) {
    // Rows are Width pixels of four bytes each, so in a 3-wide image pixel (2,1) starts at byte
    // (1*3+2)*4 = 20.
    const std::uint8_t* p = image.Rgba.data() + (std::size_t(y) * image.Width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Every channel, alpha included, must be within tolerance; with tolerance 2, {10,0,0,255} and
// {12,0,0,255} are near.
inline bool Near(const TRgba& a, const TRgba& b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// A file of tests/media/fixtures: its path, and its bytes.
inline std::string Fixture(const char* name) {
    return std::string(std::getenv("OVALON_MEDIA_FIXTURES")) + "/" + name;
}

inline TBytes FixtureBytes(const char* name) {
    const std::string bytes = ReadFile(Fixture(name));
    return TBytes(bytes.begin(), bytes.end());
}

class TPictureFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }

    std::string PathOf(const std::string& name) const {
        return FFolder.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string Write(const std::string& name, const TBytes& bytes) const {
        const std::string path = PathOf(name);
        WriteFile(path, bytes);
        return path;
    }

    TPictureImage Load(const std::string& name, const TBytes& bytes) const {
        return LoadPicture(Write(name, bytes));
    }

    // The message of the failure of loading, or "" when it loads.
    std::string FailureOf(const std::string& path) const {
        try {
            LoadPicture(path);
        } catch (const std::exception& error) {
            return error.what();
        }
        // Reached only when LoadPicture returned; an exception not derived from std::exception is
        // not caught here.
        return "";
    }

private:
    QTemporaryDir FFolder;
};

}   // namespace ovalon::testing
