// The text file item on real files: the line rules, the passes, and the re-reading between them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "support/PeakMemory.h"
#include "support/WaitFor.h"
#include "items/TextFileProjectItem.h"
#include "project/Project.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

using testing::TempDir;
using testing::WriteFile;
using Lines = std::vector<std::string>;

TEST(TextFileLines, BreaksAndEnds) {
    TempDir dir;
    const struct {
        const char* Name;
        std::string Bytes;
        Lines Expected;
    } cases[] = {
        {"CR LF, CR and LF", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"break at the end adds no line", "a\r\n", {"a"}},
        {"an empty line before the end stays", "a\n\n", {"a", ""}},
        {"CR then CR LF", "x\r\r\n", {"x", ""}},
        {"LF CR is two breaks", "x\n\ry", {"x", "", "y"}},
        {"empty file", "", {}},
        {"empty lines only", "\n\r\n\r", {"", "", ""}},
        {"NUL ends the text", std::string("one\ntw\0o\nthree", 14), {"one", "tw"}},
        {"bytes kept as they are", "caf\xe9 \xc3\xa9\t \n", {"caf\xe9 \xc3\xa9\t "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir.File("lines.txt"), c.Bytes);
        EXPECT_EQ(ReadTextFileLines(dir.File("lines.txt")), c.Expected);
    }
}

void ExpectOpenError(const std::string& fileName, const std::string& message) {
    try {
        ReadTextFileLines(fileName);
        FAIL() << "no failure for " << fileName;
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(TextFileLines, OpenFailuresNameTheFullPathAndTheReason) {
    TempDir dir;
    ExpectOpenError(dir.File("missing.txt"),
                    "Cannot open file \"" + dir.File("missing.txt") + "\". No such file or directory");
    ExpectOpenError(dir.Path, "Cannot open file \"" + dir.Path + "\". Is a directory");
    ExpectOpenError("", "Cannot open file \"\". No such file or directory");
    // A relative path is taken against the current folder and shown in full.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path);
    ExpectOpenError("rel.txt", "Cannot open file \"" + dir.File("rel.txt") + "\". No such file or directory");
    std::filesystem::current_path(previous);
}

// A FIFO, a device or a huge file named as the text file: refused at once, never read whole.
TEST(TextFileLines, WhatIsNotARegularFileOfBoundedSizeIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big.txt");
    WriteFile(big, "line\n");
    ASSERT_EQ(::truncate(big.c_str(), MaxTextFileSize + 1), 0);   // sparse: costs no disk
    // Refused without reading: a read of the pipe or the device would never end.
    EXPECT_TRUE(testing::EndsWithin([fifo, big] {
        ExpectOpenError(fifo, "Cannot open file \"" + fifo + "\". Not a regular file");
        ExpectOpenError("/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file");
        ExpectOpenError(big, "Cannot open file \"" + big + "\". File too large (more than " +
                                 std::to_string(MaxTextFileSize) + " bytes)");
    }));
    ASSERT_EQ(::truncate(big.c_str(), MaxTextFileSize), 0);
    EXPECT_EQ(ReadTextFileLines(big).front(), "line");   // the limit itself is read
}

// A file of the largest size read, of line breaks only, is 16 M lines: as strings they once took
// 540 MB; kept as where they begin in the text they take 4 bytes a line.
TEST(TextFileLines, ManyShortLinesTakeLittleMoreThanTheFile) {
    TempDir dir;
    WriteFile(dir.File("breaks.txt"), std::string(MaxTextFileSize, '\n'));
    std::size_t count = 0;
    const std::size_t peak =
        ovalon::testing::PeakMemoryGrowth([&] { count = ReadTextFileLines(dir.File("breaks.txt")).size(); });
    std::printf("16 M empty lines: peak memory growth %.1f MB\n", peak / 1e6);
    EXPECT_EQ(count, MaxTextFileSize);
    EXPECT_LT(peak, 120u * 1000 * 1000);
}

TEST(TextFileLines, AWriterHoldingTheLockRefusesTheRead) {
    TempDir dir;
    WriteFile(dir.File("locked.txt"), "a\n");
    const int fd = ::open(dir.File("locked.txt").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_THROW(ReadTextFileLines(dir.File("locked.txt")), Exception);
    ::close(fd);
    EXPECT_EQ(ReadTextFileLines(dir.File("locked.txt")), Lines{"a"});
}

class TextFilePlay : public ::testing::Test {
protected:
    void SetUp() override {
        Project.CurrentStep = 0.1;
        Item.TextFile = Dir.File("news.txt");
    }

    // One step; records the text it set out, if any.
    TStepResult Step(bool start) {
        const std::size_t before = Item.Objects() ? Item.Objects()->size() : 0;
        const TStepResult r = Item.Step(start);
        if (Item.Objects()->size() > before) Shown.push_back(Item.Objects()->back()->Text());
        return r;
    }
    // Steps (the first with the start flag) until ready; returns the steps taken.
    int RunToReady(bool start) {
        int steps = 1;
        for (TStepResult r = Step(start); r != srReadyForNext; r = Step(false)) {
            EXPECT_EQ(r, srRunning);
            if (++steps > 5000) ADD_FAILURE() << "never ready";
            if (steps > 5000) break;
        }
        return steps;
    }

    TempDir Dir;
    TProject Project;
    TTextFileProjectItem Item{&Project, itTextFile, "Ticker"};
    Lines Shown;
};

TEST_F(TextFilePlay, OnePassSetsOutEveryLineAndAnEmptyLineCostsOneStep) {
    WriteFile(Dir.File("news.txt"), "one\n\nthree\n");
    EXPECT_EQ(Step(true), srRunning);
    EXPECT_EQ(Shown, Lines{"one"});
    int steps = 0;
    while (Item.LineIndex == 0 && ++steps < 5000) EXPECT_EQ(Step(false), srRunning);
    ASSERT_EQ(Item.LineIndex, 1);   // "one" is in
    // The empty line: nothing set out, ready at once (the item reports running), the index moves on.
    EXPECT_EQ(Step(false), srRunning);
    EXPECT_EQ(Item.LineIndex, 2);
    EXPECT_EQ(Shown, Lines{"one"});
    EXPECT_EQ(Step(false), srRunning);
    EXPECT_EQ(Shown, (Lines{"one", "three"}));
    RunToReady(false);   // ready when the last line is in: the pass ends
    EXPECT_EQ(Item.LineIndex, 3);
    EXPECT_FALSE(Item.NextLine);
    // Ready again while the newest text is in, then running, then finished when it has left.
    TStepResult r = srReadyForNext;
    bool sawRunning = false;
    for (steps = 0; r != srFinished && steps < 5000; ++steps) {
        r = Step(false);
        sawRunning |= r == srRunning;
    }
    EXPECT_EQ(r, srFinished);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(Shown, (Lines{"one", "three"}));
}

TEST_F(TextFilePlay, AnEditShowsOnlyInTheNextPass) {
    WriteFile(Dir.File("news.txt"), "A\nB");
    RunToReady(true);
    WriteFile(Dir.File("news.txt"), "X\nY\nZ\n");
    RunToReady(false);
    EXPECT_EQ(Shown, (Lines{"A", "B"}));
    EXPECT_EQ(*Item.Lines(), (Lines{"X", "Y", "Z"}));   // read again as the pass ended
    Step(true);
    EXPECT_EQ(Shown, (Lines{"A", "B", "X"}));
}

TEST_F(TextFilePlay, RepeatShowsTheLinesTwiceInARow) {
    WriteFile(Dir.File("news.txt"), "A\nB\n");
    Item.ItemRepeat = 2;
    RunToReady(true);
    EXPECT_EQ(Shown, (Lines{"A", "B", "A", "B"}));
}

TEST_F(TextFilePlay, AFailedReReadKeepsThePreviousLines) {
    WriteFile(Dir.File("news.txt"), "A\n");
    EXPECT_EQ(Step(true), srRunning);
    std::filesystem::remove(Dir.File("news.txt"));
    try {
        RunToReady(false);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Cannot open file \"" + Dir.File("news.txt") + "\". No such file or directory");
    }
    EXPECT_EQ(*Item.Lines(), Lines{"A"});
    EXPECT_TRUE(Item.Started);
}

TEST_F(TextFilePlay, MissingFileAtStartIsTriedAgainAtTheNextStep) {
    EXPECT_THROW(Step(true), Exception);
    EXPECT_FALSE(Item.Started);
    ASSERT_NE(Item.Lines(), nullptr);
    EXPECT_TRUE(Item.Lines()->empty());
    WriteFile(Dir.File("news.txt"), "back\n");
    EXPECT_EQ(Step(true), srRunning);
    EXPECT_EQ(Shown, Lines{"back"});
}

TEST_F(TextFilePlay, EmptyFileFailsWithTheListIndex) {
    WriteFile(Dir.File("news.txt"), "");
    try {
        Step(true);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
}

TEST_F(TextFilePlay, EmptyLinesOnlyShowNothingAndNeverFinish) {
    WriteFile(Dir.File("news.txt"), "\n\n\n");
    EXPECT_EQ(RunToReady(true), 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(false), srReadyForNext);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(TextFilePlay, TextFileRowLoadsAndSaves) {
    TItemParameters rows;
    Item.GetParameters(rows);
    const TItemParameter& last = rows[rows.Count() - 1];
    EXPECT_EQ(last.Name, "TextFile");
    EXPECT_EQ(last.Value, Dir.File("news.txt"));
    EXPECT_EQ(last.Category, "Text file");
    EXPECT_EQ(last.ParameterType, ptFilePath);
    TItemParameters in;
    in.Add("textfile", "other.txt", "", "", ptFilePath, "TICKER");
    Item.LoadParameters(in);
    EXPECT_EQ(Item.TextFile, "other.txt");
}

}   // namespace
}   // namespace ovalon
