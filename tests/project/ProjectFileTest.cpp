// Project files as the programs read and write them: the whole file into a list and then the project, and
// the project's whole list written as the file's only content.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "items/ProjectItemFactory.h"
#include "project/ProjectFile.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* TwoItems = "[Project]\nItemStep=0.5\nItem0=Hello\nItem1=Pause\n"
                                 "[Hello]\nItemType=1\nText=Hello\n[Pause]\nItemType=4\nSleepTime=250\n";

TEST(ProjectFile, LoadBuildsSettingsAndItemsInFileOrder) {
    TempDir dir;
    WriteFile(dir.File("p.ovp"), TwoItems);
    TProject project;
    LoadProjectFile(project, dir.File("p.ovp"));
    EXPECT_DOUBLE_EQ(project.ItemStep, 0.5);
    ASSERT_EQ(project.Items.Count(), 2);
    EXPECT_EQ(project.Items[0]->Name, "Hello");
    EXPECT_EQ(project.Items[1]->ItemType, itSleep);
    EXPECT_FALSE(project.Modified);
}

TEST(ProjectFile, MissingFileGivesTheDefaultsAndNoItems) {
    TProject project;
    LoadProjectFile(project, "/nonexistent/folder/p.ovp");
    EXPECT_EQ(project.Items.Count(), 0);
    EXPECT_DOUBLE_EQ(project.ItemStep, 0.3);
}

TEST(ProjectFile, SaveLeavesNoEarlierSectionOrKeyAndReadsBack) {
    TempDir dir;
    const std::string file = dir.File("p.ovp");
    WriteFile(file, std::string(TwoItems) + "[Stale]\nKey=1\n; a comment\n");
    TProject project;
    LoadProjectFile(project, file);
    project.Items[0]->Name = "Renamed";
    SaveProjectFile(project, file);

    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("Stale"), std::string::npos);
    EXPECT_EQ(text.find("comment"), std::string::npos);
    EXPECT_EQ(text.find("[Hello]"), std::string::npos);
    TProject back;
    LoadProjectFile(back, file);
    ASSERT_EQ(back.Items.Count(), 2);
    EXPECT_EQ(back.Items[0]->Name, "Renamed");
}

TEST(ProjectFile, SavingThroughASymbolicLinkWritesTheFileItPointsTo) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    const std::string real = dir.File("real/p.ovp");
    WriteFile(real, TwoItems);
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink("real/p.ovp", dir.File("link.ovp"));

    TProject project;
    LoadProjectFile(project, dir.File("link.ovp"));
    project.ItemStep = 0.75;
    SaveProjectFile(project, dir.File("link.ovp"));

    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ovp")));
    TProject back;
    LoadProjectFile(back, real);
    EXPECT_DOUBLE_EQ(back.ItemStep, 0.75);
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST(ProjectFile, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string file = dir.File("p.ovp");
    WriteFile(file, TwoItems);
    TProject project;
    LoadProjectFile(project, file);
    project.ItemStep = 0.9;
    // A file-size limit below the project's text makes the write fail part-way, whoever runs the test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(SaveProjectFile(project, file), Exception);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(file), TwoItems);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1)
        << "no temporary file left";
}

// A file edited by hand loads as the Windows profile reader reads it: blanks around values and one pair
// of quotes around a whole value are dropped.
TEST(ProjectFile, HandEditedBlanksAndQuotesLoad) {
    TempDir dir;
    WriteFile(dir.File("p.ovp"),
              "[Project]\nScreenWidth=800 \nScreenHeight = 480\t\nProjectName=\"  Demo  \"\n"
              "ItemStep='0.5'\nItem0=Hello \n[Hello]\nItemType= 1\nText=\" two words \"\n");
    TProject project;
    LoadProjectFile(project, dir.File("p.ovp"));
    EXPECT_EQ(project.ScreenWidth, 800);
    EXPECT_EQ(project.ScreenHeight, 480);
    EXPECT_EQ(project.ProjectName, "  Demo  ");
    EXPECT_DOUBLE_EQ(project.ItemStep, 0.5);
    ASSERT_EQ(project.Items.Count(), 1);
    EXPECT_EQ(project.Items[0]->Name, "Hello");

    // What this system writes comes back unchanged, blanks and quotes at the ends included.
    for (const char* name : {" lead", "trail ", "\"quoted\"", "'", "\"\""}) {
        SCOPED_TRACE(name);
        project.ProjectName = name;
        SaveProjectFile(project, dir.File("q.ovp"));
        TProject back;
        LoadProjectFile(back, dir.File("q.ovp"));
        EXPECT_EQ(back.ProjectName, name);
    }
}

// A NUL byte inside a value no longer cuts the message short: the bytes after it are shown.
TEST(ProjectFile, ANulByteInAValueIsShownInTheMessage) {
    TempDir dir;
    using namespace std::string_literals;
    const struct {
        std::string line, message;
    } cases[] = {
        {"ItemStep=1\0junk"s,
         "Eror in item parameter loading. '1\\x00junk' is not a valid floating point value"},
        {"Item0=Ba\0d\n[Ba\0d]\nItemType=3"s,
         "Eror in item parameter loading. The 3 format for Ba\\x00d item is not supported to load"},
    };
    for (const auto& c : cases) {
        WriteFile(dir.File("nul.ovp"), "[Project]\n" + c.line + "\n");
        TProject project;
        try {
            LoadProjectFile(project, dir.File("nul.ovp"));
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A FIFO named as the project is refused at once instead of waiting for a writer for good.
TEST(ProjectFile, AFifoIsRefusedWithTheOpenError) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.ovp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TProject project;
    try {
        LoadProjectFile(project, fifo);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + fifo + "\". Not a regular file");
    }
}

}   // namespace
}   // namespace ovalon
