/*
 * Tests how version values are read from a note carried in ELF programs, and how settings key
 * paths are built from the product name. The VERSION_PROBE_ programs are read from outside by
 * path, and are also run so that they print what they read from their own file. Copies and
 * cut-down copies of one probe, plus non-program files, check that unusable input gives empty
 * values. MakeElf builds small images in memory so that both ELF classes and both byte orders
 * reach ReadVersionInfoValueFromImage.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SettingsKey.h"
#include "platform/VersionInfo.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

using ovalon::testing::ReadFile;

// Runs a program and gives its standard output.
std::string RunProgram(const std::string& program) {
    std::string output;
    FILE* pipe = ::popen(program.c_str(), "r");
    // If popen fails, the output is empty, and no expectation below matches an empty text.
    if (!pipe) return output;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

// Writes a file of the bytes into the folder and gives its path.
std::string Written(const ovalon::testing::TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    ovalon::testing::WriteFile(path, bytes);
    return path;
}

// Expected values for one probe; an empty string stands for a value that is absent or not
// readable.
struct ProbeCase {
    const char* Path;
    const char* ProductName;
    const char* FileVersion;
    const char* ProductVersion;
};

// Each probe is checked for three names. CompanyName is never expected to be present, and an empty
// value name must also give an empty value.
TEST(VersionInfoTest, ReadsTheNoteOfBuiltPrograms) {
    const ProbeCase cases[] = {
        {VERSION_PROBE_studio, "Ovalon Studio", "2.4.0.0", "2.4"},
        {VERSION_PROBE_padded, "Ovalon Saver", "",
         ""},   // blanks, tabs and a line break trimmed; blanks only: empty
        {VERSION_PROBE_partial, "Ovalon Studio", "", ""},
        {VERSION_PROBE_other_table, "", "", ""},   // only another language and code page
        {VERSION_PROBE_plain, "", "", ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ReadVersionInfoValue(c.Path, "ProductName"), c.ProductName);
        EXPECT_EQ(ReadVersionInfoValue(c.Path, "FileVersion"), c.FileVersion);
        EXPECT_EQ(ReadVersionInfoValue(c.Path, "ProductVersion"), c.ProductVersion);
        EXPECT_EQ(ReadVersionInfoValue(c.Path, "CompanyName"), "");
        EXPECT_EQ(ReadVersionInfoValue(c.Path, ""), "");
    }
    // Value names are looked up without regard to case.
    EXPECT_EQ(ReadVersionInfoValue(VERSION_PROBE_studio, "productname"), "Ovalon Studio");
}

// Each probe prints three lines: its product name, its version text, and the settings key for
// "Welcome". The key takes the product name exactly as it was read.
TEST(VersionInfoTest, ProgramsReadTheirOwnFile) {
    EXPECT_EQ(RunProgram(VERSION_PROBE_studio),
              "Ovalon Studio\n2.4.0.0\nSoftware\\Kestrane softwares\\Ovalon Studio\\Welcome\n");
    EXPECT_EQ(RunProgram(VERSION_PROBE_padded),
              "Ovalon Saver\n\nSoftware\\Kestrane softwares\\Ovalon Saver\\Welcome\n");
    // No product name: an empty component, two backslashes in a row.
    EXPECT_EQ(RunProgram(VERSION_PROBE_plain), "\n\nSoftware\\Kestrane softwares\\\\Welcome\n");
    // This test program itself carries no note.
    EXPECT_EQ(GetProgramProductName(), "");
    // This test program has no product name, so the product part of the key is empty.
    EXPECT_EQ(GetSettingsKeyPath("Main"), "Software\\Kestrane softwares\\\\Main");
}

// Parts are joined with backslashes and are not escaped. A part that contains backslashes adds
// levels, and an empty last part leaves a trailing backslash.
TEST(VersionInfoTest, SettingsKeyPartsGoInAsTheyAre) {
    EXPECT_EQ(SettingsKeyPath("Ovalon Studio", "Main"), "Software\\Kestrane softwares\\Ovalon Studio\\Main");
    EXPECT_EQ(SettingsKeyPath("A\\B", "C\\D"), "Software\\Kestrane softwares\\A\\B\\C\\D");
    EXPECT_EQ(SettingsKeyPath("Ovalon Studio", ""), "Software\\Kestrane softwares\\Ovalon Studio\\");
}

TEST(VersionInfoTest, FilesWithoutUsableNoteGiveEmptyValues) {
    ovalon::testing::TempDir dir("ovalon-version");
    const std::string program = ReadFile(VERSION_PROBE_studio);
    ASSERT_GT(program.size(), 4096u);
    std::vector<std::string> paths = {
        dir.Path + "/missing",
        dir.Path,   // a folder
        Written(dir, "empty", ""),
        Written(dir, "text", "ProductName=Ovalon Studio\n"),
        Written(dir, "magic",
                "\x7f"
                "ELF"),
        Written(dir, "header", program.substr(0, 64)),
        Written(dir, "half", program.substr(0, program.size() / 2)),
    };
    // A FIFO must not block the reader.
    const std::string fifo = dir.Path + "/fifo";
    // Nothing in the test opens the FIFO for writing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
    for (const std::string& path : paths) EXPECT_EQ(ReadVersionInfoValue(path, "ProductName"), "") << path;
    // An exact copy reads the same as the original.
    EXPECT_EQ(ReadVersionInfoValue(Written(dir, "copy", program), "FileVersion"), "2.4.0.0");
}

// A minimal ELF image with one note section, in either class and byte order.
std::vector<unsigned char> MakeElf(bool is64, bool bigEndian, const std::string& owner, std::uint32_t type,
                                   const std::string& desc) {
    std::vector<unsigned char> image;
    // Writes the low width bytes of value at offset at, growing the image if needed. For example,
    // put(0, 0x0102, 2) writes 01 02 when big-endian and 02 01 otherwise.
    auto put = [&](std::size_t at, std::uint64_t value, std::size_t width) {
        if (image.size() < at + width) image.resize(at + width);
        for (std::size_t i = 0; i < width; ++i)
            image[at + (bigEndian ? width - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    // Sizes of the file header and of one section header for each class.
    const std::size_t headerSize = is64 ? 64 : 52, entrySize = is64 ? 64 : 40;
    const std::size_t notesAt = headerSize;
    // Rounds up to a multiple of four, so 7 becomes 8.
    auto pad = [](std::size_t n) { return (n + 3) / 4 * 4; };
    // The note is a 12-byte header followed by the owner with its NUL and the descriptor, each
    // padded. For owner "Ovalon" (7 bytes, padded to 8) and a 51-byte descriptor (padded to 52),
    // the size is 12 + 8 + 52 = 72.
    const std::size_t notesSize = 12 + pad(owner.size() + 1) + pad(desc.size());
    const std::size_t sectionsAt = notesAt + notesSize;
    // Starts from all zeros, so every header field not set below stays zero.
    image.assign(sectionsAt + 2 * entrySize, 0);
    // Magic, then class (1 for 32-bit, 2 for 64-bit), byte order (1 for little, 2 for big) and
    // version 1.
    const unsigned char ident[] = {0x7f,
                                   'E',
                                   'L',
                                   'F',
                                   static_cast<unsigned char>(is64 ? 2 : 1),
                                   static_cast<unsigned char>(bigEndian ? 2 : 1),
                                   1};
    std::copy(std::begin(ident), std::end(ident), image.begin());
    // Section table offset, entry size and entry count (2) in the file header.
    put(is64 ? 0x28 : 0x20, sectionsAt, is64 ? 8 : 4);
    put(is64 ? 0x3A : 0x2E, entrySize, 2);
    put(is64 ? 0x3C : 0x30, 2, 2);
    // The name size counts the NUL; the descriptor size is the unpadded length.
    put(notesAt, owner.size() + 1, 4);
    put(notesAt + 4, desc.size(), 4);
    put(notesAt + 8, type, 4);
    std::copy(owner.begin(), owner.end(), image.begin() + static_cast<long>(notesAt + 12));
    std::copy(desc.begin(), desc.end(),
              image.begin() + static_cast<long>(notesAt + 12 + pad(owner.size() + 1)));
    const std::size_t section = sectionsAt + entrySize;   // section 0 stays empty
    // Section 1 is the note: its type, then its offset, size and alignment of 4.
    put(section + 4, 7, 4);   // SHT_NOTE
    put(section + (is64 ? 0x18 : 0x10), notesAt, is64 ? 8 : 4);
    put(section + (is64 ? 0x20 : 0x14), notesSize, is64 ? 8 : 4);
    put(section + (is64 ? 0x30 : 0x20), 4, is64 ? 8 : 4);
    return image;
}

TEST(VersionInfoTest, ReadsBothClassesAndByteOrders) {
    // The explicit length of 51 keeps the embedded NULs, which a plain C string would cut at the
    // first one. The value is padded with blanks and is expected to come back trimmed.
    const std::string desc = std::string("StringFileInfo\\040904E4\\ProductName\0 Ovalon Saver \0", 51);
    for (const bool is64 : {false, true}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "64-bit " << is64 << " big-endian " << big);
            auto image = MakeElf(is64, big, "Ovalon", 1, desc);
            EXPECT_EQ(ReadVersionInfoValueFromImage(image.data(), image.size(), "ProductName"),
                      "Ovalon Saver");
            // Only note type 1 with owner "Ovalon" is read; each change below should give an empty
            // value.
            image = MakeElf(is64, big, "Ovalon", 2, desc);   // another note type
            EXPECT_EQ(ReadVersionInfoValueFromImage(image.data(), image.size(), "ProductName"), "");
            image = MakeElf(is64, big, "Ovalo", 1, desc);   // another owner
            EXPECT_EQ(ReadVersionInfoValueFromImage(image.data(), image.size(), "ProductName"), "");
            // A value that runs to the end of the note without its terminating NUL is not read.
            image = MakeElf(is64, big, "Ovalon", 1, desc.substr(0, desc.size() - 1));
            EXPECT_EQ(ReadVersionInfoValueFromImage(image.data(), image.size(), "ProductName"), "");
        }
    }
}

}   // namespace
