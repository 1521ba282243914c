/*
 * Tests the registry store end to end. Each fixture test points the store at its own hive file
 * through the environment, drives TRegistry as a program would, and then checks both what reads
 * back and the hive text on disk. Key paths and value names match without case, integers and
 * strings keep their types, and lines the parser does not take survive a rewrite. Failures must
 * throw an Exception with an exact message and leave the hive as it was: an unreadable, oversized
 * or blocked hive, a parent that is a file, or a lock held by a stopped process. Separate tests
 * cover concurrent writer processes, how the environment picks the hive path, and whether THive's
 * text stays stable after a round trip.
 */
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/EndRequest.h"
#include "platform/Registry.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "platform/RegistryHive.h"
#include "values/Exception.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

using ovalon::testing::ReadFile;
using ovalon::testing::WriteFile;

// Every test gets its own hive file in its own temporary folder.
class RegistryTest : public ::testing::Test {
protected:
    // The hive sits in a "sub" folder that does not exist yet, so the first write must create it;
    // tests that check the file is absent after a read-only open rely on this.
    void SetUp() override {
        File = Folder / "sub" / "registry.ini";
        ::setenv("OVALON_REGISTRY_FILE", File.c_str(), 1);
    }
    // Unset so the next test, or a later test without this fixture, does not write into a folder
    // that TempDir has already removed.
    void TearDown() override { ::unsetenv("OVALON_REGISTRY_FILE"); }
    ovalon::testing::TempDir Temp{"ovalon-registry"};
    // Declared after Temp on purpose: members are initialised in declaration order, so Temp.Path
    // must already be set when Folder copies it.
    fs::path Folder = Temp.Path;
    fs::path File;
};

// Each key gets a fresh TRegistry, so the reads below go through the file and not through state
// kept in one object.
TEST_F(RegistryTest, KeyPathsWithBackslashesAndBlanksRoundTrip) {
    const char* keys[] = {"Software\\Kestrane softwares\\Ovalon Studio\\Main", "Control Panel\\Desktop",
                          "OvalonSaver"};
    for (const char* key : keys) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true)) << key;
        EXPECT_EQ(registry.CurrentPath(), key);
        registry.WriteString("Text value", std::string("C:\\Projects\\demo \"1\".ovp"));
        registry.WriteInteger("Left", -17);
    }
    // The file shows the key paths as they are, one group each.
    const std::string text = ReadFile(File);
    EXPECT_NE(text.find("[Software\\Kestrane softwares\\Ovalon Studio\\Main]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Control Panel\\Desktop]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[OvalonSaver]\n"), std::string::npos) << text;
    // Integers are stored as 32-bit two's complement in hex: -17 becomes 0xffffffef.
    EXPECT_NE(text.find("\"Left\"=dword:ffffffef"), std::string::npos) << text;

    for (const char* key : keys) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, false)) << key;
        EXPECT_EQ(registry.ReadString("Text value"), "C:\\Projects\\demo \"1\".ovp");
        EXPECT_EQ(registry.ReadInteger("Left"), -17);
        // ValueNames lists names in the order they were first written.
        EXPECT_EQ(registry.ValueNames(), (std::vector<std::string>{"Text value", "Left"}));
    }
    // Parent keys exist through their sub-keys; siblings do not.
    TRegistry registry;
    EXPECT_TRUE(registry.KeyExists("Software\\Kestrane softwares"));
    // Leading and trailing backslashes are ignored when a path is looked up.
    EXPECT_TRUE(registry.KeyExists("\\Software\\"));
    // Only whole path components match: the first part of a component name is not a key.
    EXPECT_FALSE(registry.KeyExists("Software\\Kestrane"));
    // A child path counts as a key only if it was written or has sub-keys of its own.
    EXPECT_FALSE(registry.KeyExists("Control Panel\\Desktop\\WindowMetrics"));
}

TEST_F(RegistryTest, OpenWithoutCreateLeavesMissingKeyAbsent) {
    TRegistry registry;
    // A failed open leaves no key current and writes nothing, so the hive file is still absent.
    EXPECT_FALSE(registry.OpenKey("Control Panel\\Desktop", false));
    EXPECT_EQ(registry.CurrentPath(), "");
    EXPECT_FALSE(fs::exists(File));
    EXPECT_FALSE(registry.KeyExists("Control Panel\\Desktop"));

    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", true));
    EXPECT_TRUE(fs::exists(File));   // created with no values
    TRegistry other;
    // Key lookup ignores case, so a second object opening the path in other letters finds the key
    // just created.
    EXPECT_TRUE(other.OpenKey("control panel\\DESKTOP", false));
    EXPECT_TRUE(other.ValueNames().empty());
    // A value that is missing reads as nullopt whichever type is asked for.
    EXPECT_EQ(other.ReadInteger("ScreenSaveUsePassword"), std::nullopt);
    EXPECT_EQ(other.ReadString("ScreenSaveUsePassword"), std::nullopt);
}

TEST_F(RegistryTest, ValuesMatchWithoutCaseAndKeepTheirType) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", true));
    registry.WriteString("ScreenSaveUsePassword", "1");
    registry.WriteInteger("Count", 5);
    // Writing a name that differs only in case replaces the existing value. ValueNames below shows
    // that it takes the newest spelling and keeps its place.
    registry.WriteInteger("COUNT", 6);   // same value, not a second one
    EXPECT_TRUE(registry.ValueExists("screensaveusepassword"));
    EXPECT_EQ(registry.ReadString("SCREENSAVEUSEPASSWORD"), "1");
    // Reading the other type gives nothing rather than a guess.
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), std::nullopt);
    EXPECT_EQ(registry.ReadString("Count"), std::nullopt);
    EXPECT_EQ(registry.ReadInteger("count"), 6);
    EXPECT_EQ(registry.ValueNames(), (std::vector<std::string>{"ScreenSaveUsePassword", "COUNT"}));

    EXPECT_TRUE(registry.DeleteValue("count"));
    // The second delete reports false because nothing is left to remove.
    EXPECT_FALSE(registry.DeleteValue("count"));
    EXPECT_FALSE(registry.ValueExists("Count"));
    EXPECT_TRUE(registry.ValueExists("ScreenSaveUsePassword"));
}

TEST_F(RegistryTest, TextValuesKeepEveryByte) {
    // The cases cover an empty text, padding, CR LF, quotes and backslashes, an embedded NUL
    // (hence the explicit length of 10), bytes above 127, control characters and text shaped like
    // hive syntax.
    const std::string values[] = {"",
                                  "  padded\t",
                                  "line one\r\nline two",
                                  "quote \" and \\\\ back",
                                  std::string("nul\0inside", 10),
                                  "caf\xe9 1252",
                                  "caf\xc3\xa9 utf-8",
                                  "\x7f\x01\x1f",
                                  "@=\"[not a key]\""};
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Bytes", true));
    for (std::size_t i = 0; i < std::size(values); ++i)
        registry.WriteString("v" + std::to_string(i), values[i]);
    // The empty name is a key's default value and round-trips like any other.
    registry.WriteString("", "default value");
    registry.WriteString("name with \"quotes\" = and \\", "x");
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(registry.ReadString("v" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(registry.ReadString(""), "default value");
    EXPECT_EQ(registry.ReadString("name with \"quotes\" = and \\"), "x");
    // The key line and one line per value: line breaks never reach the file as such.
    const std::string text = ReadFile(File);
    // One key line plus one line per value, each ending in a newline: 1 key + 9 values + the
    // default + the quoted name = 12 = 3 + 9. An escaped line break adds none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + static_cast<long>(std::size(values)));
}

TEST_F(RegistryTest, DeleteKeyRemovesSubKeysOnly) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Main", true));
    registry.WriteInteger("Width", 890);
    ASSERT_TRUE(registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Welcome", true));
    registry.WriteInteger("Height", 200);
    ASSERT_TRUE(registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio Extra", true));
    registry.WriteInteger("Kept", 1);

    // DeleteKey matches without case and removes the key with all its sub-keys.
    EXPECT_TRUE(registry.DeleteKey("Software\\Kestrane softwares\\ovalon studio"));
    // The key is already gone, so false; the empty path, the root, is never deleted.
    EXPECT_FALSE(registry.DeleteKey("Software\\Kestrane softwares\\Ovalon Studio"));
    EXPECT_FALSE(registry.DeleteKey(""));
    EXPECT_FALSE(registry.KeyExists("Software\\Kestrane softwares\\Ovalon Studio\\Main"));
    EXPECT_FALSE(registry.KeyExists("Software\\Kestrane softwares\\Ovalon Studio\\Welcome"));
    // A sibling whose name only starts with the deleted key's name is not a sub-key and keeps its
    // values.
    ASSERT_TRUE(registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio Extra", false));
    EXPECT_EQ(registry.ReadInteger("Kept"), 1);

    // Deleting a key and writing it anew gives only the new values.
    ASSERT_TRUE(registry.OpenKey("Software\\Kestrane softwares\\Ovalon Studio\\Main", true));
    registry.WriteInteger("Left", 3);
    // The recreated key holds only the value written after the delete; none of the deleted values
    // come back.
    EXPECT_EQ(registry.ValueNames(), std::vector<std::string>{"Left"});
}

TEST_F(RegistryTest, RootValuesAndPathNormalisation) {
    TRegistry registry;
    // With no key open, reads and writes go to the hive's root.
    registry.WriteString("AtRoot", "r");   // no key open: the hive root
    EXPECT_EQ(registry.ReadString("AtRoot"), "r");
    // Normalisation drops leading and trailing separators and collapses a doubled one, as
    // CurrentPath shows.
    ASSERT_TRUE(registry.OpenKey("\\Software\\\\Kestrane softwares\\", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Kestrane softwares");
    // Values are per key: the root's value is not visible from this key.
    EXPECT_EQ(registry.ReadString("AtRoot"), std::nullopt);
    registry.CloseKey();
    EXPECT_EQ(registry.ReadString("AtRoot"), "r");
    // The empty path names the root, which counts as existing even without create.
    EXPECT_TRUE(registry.OpenKey("", false));

    // Paths that a line of the file cannot hold are refused.
    EXPECT_FALSE(registry.OpenKey("Bad\nKey", true));
    // A NUL cannot go in a key line either; the explicit length of 7 keeps it inside the
    // std::string.
    EXPECT_FALSE(registry.OpenKey(std::string("Bad\0Key", 7), true));
    // Refused opens leave the current path as it was, here the root.
    EXPECT_EQ(registry.CurrentPath(), "");
}

TEST_F(RegistryTest, HandEditedLinesSurviveAWrite) {
    fs::create_directories(File.parent_path());
    // Hand-edited text: CR LF endings, blanks around '=', a short dword, an unsupported hex type,
    // an unterminated string and a name given twice.
    WriteFile(File, "; kept comment\r\n"
                    "[Control Panel\\Desktop]\r\n"
                    "  \"ScreenSaveUsePassword\" = dword:1  \r\n"
                    "\"Wallpaper\"=hex:00,01\r\n"
                    "\"Broken\"=\"no end\r\n"
                    "\"Twice\"=\"first\"\n"
                    "\"Twice\"=\"second\"\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 1);
    // Of a name given twice, the first one is read.
    EXPECT_EQ(registry.ReadString("Twice"), "first");
    EXPECT_FALSE(registry.ValueExists("Wallpaper"));
    // Lines the parser cannot read are not values, but they are not lost either, as the checks
    // after the write show.
    EXPECT_FALSE(registry.ValueExists("Broken"));
    registry.WriteString("New", "n");
    const std::string text = ReadFile(File);
    // Each kept line is written back verbatim with only LF endings, which is why the search
    // strings end in "\n".
    EXPECT_NE(text.find("; kept comment\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Wallpaper\"=hex:00,01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Broken\"=\"no end\n"), std::string::npos) << text;
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 1);
    EXPECT_EQ(registry.ReadString("New"), "n");
}

// A hive of many keys, one of them holding many values, reads whole: keys named twice in other letters are one
// key and the first of values named alike wins. (A scan of the list per line took minutes at this size.)
TEST_F(RegistryTest, LargeHivesReadWhole) {
    // Builds 200000 values in one key, a later duplicate of one name in other letters, 20000
    // further keys, and the first key reopened in lower case with one more value.
    fs::create_directories(File.parent_path());
    std::string text = "[Software\\Big]\n";
    for (int i = 0; i < 200000; ++i) text += "\"Value" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
    text += "\"value7\"=\"later\"\n";
    for (int i = 0; i < 20000; ++i) text += "[Software\\Keys\\K" + std::to_string(i) + "]\n\"N\"=dword:1\n";
    text += "[software\\big]\n\"Tail\"=\"t\"\n";
    WriteFile(File, text);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Big", false));
    EXPECT_EQ(registry.ReadString("Value199999"), "199999");
    // The first of the two same-named values wins: "7", not "later".
    EXPECT_EQ(registry.ReadString("VALUE7"), "7");
    // The lower-case group at the end merges into the first key, so its value is found there.
    EXPECT_EQ(registry.ReadString("Tail"), "t");
    ASSERT_TRUE(registry.OpenKey("Software\\Keys\\K19999", false));
    EXPECT_EQ(registry.ReadInteger("N"), 1);
}

TEST_F(RegistryTest, WholeKeysAreReadAndReplacedTogether) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("App\\Main", true));
    registry.WriteString("Stray", "1");
    ASSERT_TRUE(registry.OpenKey("App\\Main\\Sub", true));
    ASSERT_TRUE(registry.OpenKey("Other", true));
    registry.WriteInteger("Kept", 7);

    // ReplaceKeys writes each listed key as exactly the values given, in the given order and with
    // their types.
    TRegistry::ReplaceKeys({{"App\\Main", {{"Width", 890}, {"Caption", std::string("Ovalon")}, {"Left", -11}}},
                            {"App\\Welcome", {{"Height", 153}}}});
    // Exactly the values given, in order and of their types; the key's other values and sub-keys gone,
    // other keys kept.
    EXPECT_EQ(TRegistry::ReadKey("app\\main"),
              (TRegistryValues{{"Width", 890}, {"Caption", std::string("Ovalon")}, {"Left", -11}}));
    // Replacing a key also drops its sub-keys.
    EXPECT_FALSE(registry.KeyExists("App\\Main\\Sub"));
    EXPECT_EQ(TRegistry::ReadKey("App\\Welcome"), (TRegistryValues{{"Height", 153}}));
    EXPECT_EQ(TRegistry::ReadKey("Other"), (TRegistryValues{{"Kept", 7}}));
    ASSERT_TRUE(registry.OpenKey("App\\Main", false));
    EXPECT_EQ(registry.ReadInteger("Left"), -11);
    EXPECT_EQ(registry.ReadString("Caption"), "Ovalon");

    // A key that is missing reads as none; one that only has sub-keys as empty.
    EXPECT_EQ(TRegistry::ReadKey("Nowhere"), std::nullopt);
    // A key that exists only through sub-keys reads as an empty list, unlike a missing key, which
    // reads as nullopt.
    EXPECT_EQ(TRegistry::ReadKey("App"), TRegistryValues());
    // The hive's root is no key to replace: nothing is written.
    const std::string before = ReadFile(File);
    try {
        // One bad entry, the root, fails the whole batch, so the valid first entry is not written
        // either and the file below is unchanged.
        TRegistry::ReplaceKeys({{"App\\Welcome", {{"Height", 1}}}, {"\\", {}}});
        ADD_FAILURE() << "no failure reported";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Height'. The key path \"\\\" names no key");
    }
    EXPECT_EQ(ReadFile(File), before);
}

TEST_F(RegistryTest, WritesAreAtomicAndFailuresAreReported) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("OvalonSaver", true));
    registry.WriteString("ProjectFile", "/home/demo.ovp");
    // Only the hive and its lock file are left beside each other: no temporary files.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(File.parent_path()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The lock file stays beside the hive; no temporary file is left after the atomic replace.
    EXPECT_EQ(names, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

TEST_F(RegistryTest, FailedWritesAreReportedAndKeepTheHive) {
    // The hive's folder cannot be made (a plain file stands in its way): writes fail loudly.
    WriteFile(File.parent_path(), "not a folder");
    TRegistry registry;
    // With create set, an open that cannot make the key returns false instead of throwing.
    EXPECT_FALSE(registry.OpenKey("OvalonSaver", true));
    try {
        registry.WriteString("ProjectFile", "/other.ovp");
        ADD_FAILURE() << "no failure reported";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to set data for 'ProjectFile'. Unable to write to " +
                                             File.string() + ". Not a directory");
    }
    // Every write type throws, not only strings.
    EXPECT_THROW(registry.WriteInteger("Count", 1), Exception);
    // DeleteKey reports false rather than throwing.
    EXPECT_FALSE(registry.DeleteKey("OvalonSaver"));
    // Once the blocking file is gone, the same object writes normally; the earlier failure left no
    // state behind.
    fs::remove(File.parent_path());

    ASSERT_TRUE(registry.OpenKey("OvalonSaver", true));
    registry.WriteString("ProjectFile", "/home/demo.ovp");
    EXPECT_EQ(registry.ReadString("ProjectFile"), "/home/demo.ovp");
}

// A hive that cannot be read is not replaced, and the failure says which file and why: the same reasons
// as a project file's.
TEST_F(RegistryTest, AWriteThatCannotReadTheHiveSaysWhy) {
    // Each case prepares something unreadable in the hive's place and gives the reason the message
    // must end with.
    struct Case {
        const char* Name;
        std::function<void()> Make;
        std::string Reason;
    };
    const std::string file = File.string();
    const Case cases[] = {
        {"a folder", [&] { fs::create_directories(File); }, "Is a directory"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0); }, "Not a regular file"},
        {"over 16 MiB",
         [&] {
             WriteFile(File, "[OvalonSaver]\n");
             // 16 * 1024 * 1024 + 1 = 16777217 bytes, one more than the 16777216 the message names
             // as the limit.
             fs::resize_file(File, 16 * 1024 * 1024 + 1);
         },
         "File too large (more than 16777216 bytes)"},
    };
    for (const Case& c : cases) {
        // Start each case from an empty folder so that what one case leaves behind does not affect
        // the next.
        fs::remove_all(File.parent_path());
        fs::create_directories(File.parent_path());
        c.Make();
        // The type before the write is compared after it, so a folder, FIFO or file must not be
        // replaced by a new hive.
        const auto before = fs::status(File).type();
        TRegistry registry;
        try {
            registry.WriteInteger("MainForm.Left", 5);
            ADD_FAILURE() << c.Name << ": no failure reported";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to set data for 'MainForm.Left'. Cannot open file \"" +
                                                 file + "\". " + c.Reason)
                << c.Name;
        }
        EXPECT_EQ(fs::status(File).type(), before) << c.Name;
    }
    // After the loop the oversized file is still there at its full size, so it was neither
    // truncated nor rewritten.
    EXPECT_EQ(fs::file_size(File), 16u * 1024 * 1024 + 1);
}

// The lock of the hive held by another process that does not let go (here a stopped one): a write waits a
// bounded time, or not at all once the program is told to end, and fails saying why, the hive unchanged.
// Once the holder has gone the write goes through.
TEST_F(RegistryTest, AWriteGivesUpOnALockThatAnotherProcessKeeps) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("App\\Main", true));
    registry.WriteInteger("Left", 1);
    const std::string before = ReadFile(File);

    // The pipe tells the parent when the child holds the lock; the parent waits on it before
    // stopping the child.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child locks the same ".lock" file that the writers use beside the hive.
        const int lock = ::open((File.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        // On failure the child exits without writing, so the parent's read sees end of file
        // instead of blocking.
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(1);
        [[maybe_unused]] const ssize_t put = ::write(ready[1], "L", 1);
        // The child never exits by itself; only the SIGKILL in TReaped ends it.
        for (;;) ::pause();
    }
    // Kills and reaps the holder on every path out of the test, including a failed ASSERT. Pid is
    // set to -1 so the destructor does not signal a reaped pid a second time.
    struct TReaped {
        pid_t Pid;
        ~TReaped() { Reap(); }
        void Reap() {
            if (Pid <= 0) return;
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    } reaped{holder};
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its write end, so this read returns 0 if the child dies before locking,
    // and the ASSERT fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // A stopped process keeps its flock, so the lock stays held without the child doing anything.
    ASSERT_EQ(::kill(holder, SIGSTOP), 0);

    const std::string unable = "Failed to set data for 'Left'. Unable to write to " + File.string() + ". ";
    const auto failureOfWrite = [](bool endRequested) {
        // The body keeps its own copy of the shared pointer, so the string stays valid for as long
        // as the body runs, whichever of the two returns first.
        auto failure = std::make_shared<std::string>("no failure");
        const bool ended = ovalon::testing::EndsWithin([failure] {
            TRegistry writer;
            writer.OpenKey("App\\Main", false);
            try {
                writer.WriteInteger("Left", 2);
            } catch (const Exception& e) {
                *failure = e.what();
            }
        });
        // Clears the end request so that later writes, including the one after the holder is
        // killed, wait and lock normally.
        if (endRequested) ClearEndRequest();
        // If EndsWithin reports that the body did not end, the result is "still waiting", so a
        // write that never gives up fails the comparison instead of the test stalling.
        return ended ? *failure : std::string("still waiting");
    };
    // Without an end request the write gives up after a bounded wait of 3 s.
    EXPECT_EQ(failureOfWrite(false), unable + "Another program has held the file locked for 3 s");
    // Told to end meanwhile: the wait stops.
    auto told = std::async(std::launch::async, [&] { return failureOfWrite(true); });
    // Requested from this thread while the async write waits, so the write must stop early with
    // the ending message.
    RequestEnd();
    EXPECT_EQ(told.get(), unable + "The program is ending while another program holds the file locked");
    EXPECT_EQ(ReadFile(File), before);

    // Killing the holder releases its flock, so the next write takes the lock and succeeds.
    reaped.Reap();
    registry.WriteInteger("Left", 3);
    EXPECT_EQ(registry.ReadInteger("Left"), 3);
}

// A key that holds a value name twice (written by hand, or by another program) reads as its first value;
// any write of the hive leaves that one value and drops the other, whichever key is written.
TEST_F(RegistryTest, AValueNameTwiceInAKeyIsWrittenBackOnce) {
    // App\Main holds Left and Caption twice each, in other letters, with the first spelling first;
    // Other is an unrelated key.
    const std::string hive = "[App\\Main]\n\"Left\"=dword:00000001\n\"Caption\"=\"first\"\n"
                             "\"LEFT\"=dword:00000002\n\"caption\"=\"second\"\n[Other]\n\"Kept\"=\"k\"\n";
    struct Case {
        const char* Name;
        const char* Key;
        const char* Value;
        std::int32_t Left;   // what Left reads afterwards
    };
    // Writes go to another key, to another value of the same key, and to the duplicated name
    // itself, which is the only case where Left reads the new 7.
    const Case cases[] = {{"another key", "Other", "New", 1},
                          {"another value of the key", "App\\Main", "Width", 1},
                          {"the name held twice", "App\\Main", "left", 7}};
    for (const Case& c : cases) {
        fs::create_directories(File.parent_path());
        WriteFile(File, hive);
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(c.Key, false)) << c.Name;
        registry.WriteInteger(c.Value, 7);
        const std::string text = ReadFile(File);
        const auto count = [&](const std::string& name) {
            std::size_t n = 0;
            for (const std::string& line : ovalon::testing::Lines(text))
                n += line.size() > name.size() && SameNameNoCase(line.substr(0, name.size()), name);
            return n;
        };
        EXPECT_EQ(count("\"Left\"="), 1u) << c.Name << "\n" << text;
        EXPECT_EQ(count("\"Caption\"="), 1u) << c.Name << "\n" << text;
        ASSERT_TRUE(registry.OpenKey("App\\Main", false));
        EXPECT_EQ(registry.ReadInteger("Left"), c.Left) << c.Name;
        EXPECT_EQ(registry.ReadString("Caption"), "first") << c.Name;
        // Every rewrite keeps the other key's first value.
        EXPECT_EQ(TRegistry::ReadKey("Other")->front(), (TRegistryValue{"Kept", std::string("k")})) << c.Name;
    }
}

TEST_F(RegistryTest, UnreadableHiveIsNeverReplaced) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("OvalonSaver", true));
    registry.WriteString("ProjectFile", "/home/demo.ovp");
    // Root ignores the permission bits, so the unreadable hive below could not be made; the skip
    // comes after the value is written.
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not stop root";
    // A hive that exists but cannot be read is never replaced by one without its values.
    ::chmod(File.c_str(), 0200);
    EXPECT_THROW(registry.WriteString("Other", "x"), Exception);
    ::chmod(File.c_str(), 0600);
    // Once read access is restored, the earlier value is still there, so the failed write did not
    // replace the hive.
    EXPECT_EQ(registry.ReadString("ProjectFile"), "/home/demo.ovp");
}

TEST_F(RegistryTest, TheHiveKeepsItsPermissionsAndAFifoNeverBlocks) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("OvalonSaver", true));
    registry.WriteString("ProjectFile", "/home/demo.ovp");
    // A new hive is created with mode 0600.
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    ::chmod(File.c_str(), 0644);
    registry.WriteInteger("Count", 3);
    // A rewrite keeps the mode the file had, here the 0644 set by chmod.
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(registry.ReadInteger("Count"), 3);

    // A FIFO in the hive's place reads as no hive and is never replaced; nothing waits for a writer.
    fs::remove(File);
    ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0);
    // A FIFO reads as no hive, so the value is reported missing.
    EXPECT_FALSE(registry.ValueExists("Count"));
    EXPECT_THROW(registry.WriteInteger("Count", 4), Exception);
    EXPECT_TRUE(fs::is_fifo(File));
}

TEST_F(RegistryTest, WritesThroughASymbolicLinkKeepTheLink) {
    const fs::path real = Folder / "real.ini";
    WriteFile(real, "[OvalonSaver]\n\"Old\"=\"o\"\n");
    fs::create_directories(File.parent_path());
    // The hive path is a symbolic link to a real file in the temporary folder.
    fs::create_symlink(real, File);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("OvalonSaver", false));
    registry.WriteString("New", "n");
    // The link itself stays in place and the new text lands in its target, next to the old value.
    EXPECT_TRUE(fs::is_symlink(File));
    EXPECT_NE(ReadFile(real).find("\"New\"=\"n\""), std::string::npos);
    EXPECT_EQ(registry.ReadString("Old"), "o");
}

TEST_F(RegistryTest, ConcurrentWritersKeepEachOthersValues) {
    // 4 processes write 25 distinct names each into one key, so 100 names must survive if no write
    // loses another's.
    constexpr int writers = 4, values = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            TRegistry registry;
            registry.OpenKey("Shared\\Key", true);
            for (int i = 0; i < values; ++i)
                registry.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), i);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Shared\\Key", false));
    // A writer that rewrote the hive from a stale read would drop the others' values and make this
    // count smaller.
    EXPECT_EQ(registry.ValueNames().size(), static_cast<std::size_t>(writers * values));
}

TEST(RegistryFilePathTest, EnvironmentDecidesThePath) {
    const char* saved[] = {std::getenv("OVALON_REGISTRY_FILE"), std::getenv("XDG_CONFIG_HOME"),
                           std::getenv("HOME")};
    // The values are copied, because a pointer returned by getenv may be invalidated by the setenv
    // and unsetenv calls that follow.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::setenv("OVALON_REGISTRY_FILE", "/tmp/x/hive.ini", 1);
    // An explicit hive file in the environment takes precedence over everything else.
    EXPECT_EQ(RegistryFilePath(), "/tmp/x/hive.ini");
    ::unsetenv("OVALON_REGISTRY_FILE");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // Otherwise an absolute XDG_CONFIG_HOME gives <config>/ovalon/registry.ini.
    EXPECT_EQ(RegistryFilePath(), "/cfg/ovalon/registry.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);   // not absolute: ignored
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/ovalon/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    // An unset XDG_CONFIG_HOME falls back to HOME/.config, the same as a relative one.
    EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/ovalon/registry.ini");
    const char* names[] = {"OVALON_REGISTRY_FILE", "XDG_CONFIG_HOME", "HOME"};
    // Restores each variable to its saved value, or unsets it if it was not set before.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], keep[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

TEST(RegistryHiveTest, TextIsStableAfterOneRewrite) {
    // The inputs include empty text, text before the first key, keys differing only in case, runs
    // of CR, an empty key name, escapes and an unterminated key line.
    const std::string inputs[] = {
        "",
        "junk before\n[A]\n\"x\"=\"1\"\n[a]\n\"y\"=dword:2\n",
        "[K]\r\r\r\n\r\r\n\"v\"=\"1\"\r\r\n",
        "[]\n@=\"root\"\n[B\\\\C\\]\n\"z\"=\"\\x41\\\\\"\n[unterminated\n\"q\"=\"\\q\"\n",
    };
    for (const std::string& input : inputs) {
        // One FromText and ToText pass may normalise the text; a second pass must give back
        // exactly the same text.
        const std::string once = THive::FromText(input).ToText();
        EXPECT_EQ(THive::FromText(once).ToText(), once) << input;
    }
    const THive hive = THive::FromText(inputs[1]);
    // Keys differing only in case merge into one, holding both keys' values, so 2 values.
    ASSERT_EQ(hive.Keys().size(), 1u);   // [A] and [a] are one key
    EXPECT_EQ(hive.Keys()[0].Values.size(), 2u);
    const THive other = THive::FromText(inputs[3]);
    // The written key name, with its doubled and trailing backslashes, normalises to the plain
    // two-part path.
    ASSERT_NE(other.FindKey("B\\C"), nullptr);
    // Key and value lookup ignore case, and the value's escapes decode to the text the test
    // expects.
    EXPECT_EQ(other.FindKey("b\\c")->FindValue("Z")->Text, "A\\");
    // An empty key name is the root, and '@' names its default value, the empty name.
    EXPECT_EQ(other.FindKey("")->FindValue("")->Text, "root");
}

}   // namespace
