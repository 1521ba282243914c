// The loader's side of the metafile converter: what it hands over, how it reads the answer, and the
// limits on a converter that misbehaves (tests/media/FakeConverter.cpp plays each fault).
#include "media/PictureTestSupport.h"

#include "media/ConverterRun.h"

#include <QCoreApplication>

namespace ovalon::testing {
namespace {

using ::testing::HasSubstr;
using picture_detail::TConverterSetup;

class ConverterTest : public TPictureFolder {
protected:
    void TearDown() override {
        unsetenv("OVALON_FAKE_CONVERTER");
        picture_detail::SetConverterSetupForTests({});
    }

    static void UseFake(const char* mode, TConverterSetup setup = {}) {
        setenv("OVALON_FAKE_CONVERTER", mode, 1);
        setup.Program = OVALON_FAKE_CONVERTER;
        picture_detail::SetConverterSetupForTests(setup);
    }
};

TEST_F(ConverterTest, FileBytesGoInAndTheDrawingComesBackWhole) {
    UseFake("draw");
    const struct {
        const char* name;
        char argument;
    } cases[] = {{"halves.wmf", 'w'}, {"halves.emf", 'e'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBytes file = FixtureBytes(c.name);
        const TPictureImage image = Load(c.name, file);
        ASSERT_EQ(image.Width, 2);
        ASSERT_EQ(image.Height, 1);
        EXPECT_EQ(PixelAt(image, 0, 0), (TRgba{int(file.size() & 0xFF), int(file.size() >> 8), c.argument, 255}));
        EXPECT_EQ(PixelAt(image, 1, 0)[0], 0) << "descriptors of the program reached the converter";
        EXPECT_TRUE(image.HasAlpha);
    }
}

TEST_F(ConverterTest, MisbehavingConverterFailsThePictureOnly) {
    TConverterSetup quickCpu, quickWall, smallMemory;
    quickCpu.CpuSeconds = 1;
    quickWall.WallSeconds = 1;
    smallMemory.AddressSpace = std::uint64_t(512) << 20;
    const struct {
        const char* mode;
        TConverterSetup setup;
        const char* problem;
    } cases[] = {
        {"refuse", {}, ": no good"},
        {"spin", quickCpu, ": the converter took too long"},
        {"spin-report", quickCpu, ": stopped by SIGXCPU"},
        {"spin-deaf", quickCpu, ": the converter took too long"},
        {"sleep", quickWall, ": the converter took too long"},
        {"die", {}, ": the converter failed on this file"},
        {"fail", {}, ": the converter failed on this file"},
        {"short", {}, ": the converter failed on this file"},
        {"garbled", {}, ": the converter failed on this file"},
        {"huge", {}, ": the converter failed on this file"},
        {"extra", {}, ": the converter failed on this file"},
        {"long-reason", {}, ": the converter failed on this file"},
        {"memory", smallMemory, ": the memory limit held"},
    };
    const std::string path = Write("picture.wmf", FixtureBytes("halves.wmf"));
    for (const auto& c : cases) {
        UseFake(c.mode, c.setup);
        EXPECT_THAT(FailureOf(path), HasSubstr("Invalid WMF picture " + path + std::string(c.problem))) << c.mode;
    }
}

TEST_F(ConverterTest, FilesTheChecksRefuseNeverReachTheConverter) {
    UseFake("draw");
    const TBytes wmf = FixtureBytes("halves.wmf");
    EXPECT_THAT(FailureOf(Write("cut.wmf", TBytes(wmf.begin(), wmf.end() - 6))),
                HasSubstr("the metafile is truncated"));
}

TEST_F(ConverterTest, MissingConverterFailsThePictureWithItsPath) {
    TConverterSetup missing;
    missing.Program = PathOf("no-such-converter");
    picture_detail::SetConverterSetupForTests(missing);
    const std::string path = Write("picture.emf", FixtureBytes("halves.emf"));
    EXPECT_EQ(FailureOf(path), "Invalid EMF picture " + path + ": the metafile converter " + missing.Program +
                                   " cannot be started (No such file or directory)");
}

TEST_F(ConverterTest, TheProgramsConverterIsTheOneBesideTheRunningExecutable) {
    EXPECT_EQ(picture_detail::DefaultConverterSetup().Program,
              QCoreApplication::applicationDirPath().toStdString() + "/ovalon-metafile-converter");
}

}   // namespace
}   // namespace ovalon::testing
