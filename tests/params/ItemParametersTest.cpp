#include <csignal>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "params/IniFile.h"
#include "params/ItemParameters.h"
#include "platform/FileAccess.h"
#include "values/Exception.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

using ovalon::testing::ReadFile;
using ovalon::testing::TempDir;
using ovalon::testing::WriteFile;

struct EditRecorder : IParameterOwner {
    bool EditParameter(TItemParameter& parameter, const std::string& value, std::string& result) override {
        seen = &parameter;
        result = "edited:" + value;
        return true;
    }
    TItemParameter* seen = nullptr;
};

TEST(ParameterTypeNames, AreTheTenKinds) {
    EXPECT_STREQ(ParameterTypeNames[ptString], "String");
    EXPECT_STREQ(ParameterTypeNames[ptDirection], "3D direction coordinates");
    EXPECT_STREQ(ParameterTypeNames[ptFilePath], "FilePath");
    EXPECT_STREQ(ParameterTypeNames[ptColor], "Color");
}

TEST(ItemParameters, FindFoldsOnlyAsciiLetters) {
    TItemParameters list;
    list.Add("ItemStep", "1", "General", "", ptFloat, "Project");
    list.Add("MovebyMouse", "0", "General", "", ptBoolean, "Project");
    list.Add("Caf\xE9", "x", "", "", ptString, "Project");
    list.Add("ItemStep", "2", "General", "", ptFloat, "Project");
    EXPECT_EQ(list.Find("project", "itemstep")->Value, "1");   // the first of two equal rows
    EXPECT_EQ(list.Find("Project", "MoveByMouse"), &list[1]);
    EXPECT_EQ(list.Find("Project", "Caf\xE9"), &list[2]);
    EXPECT_EQ(list.Find("Project", "CAF\xC9"), nullptr);   // accented letters match exactly
    EXPECT_EQ(list.Find("Other", "ItemStep"), nullptr);
}

TEST(ItemParameters, IndexedAccessAndListOperations) {
    TItemParameters list;
    list.Add("a", "1", "", "", ptString, "S");
    list.Add("b", "2", "", "", ptString, "S");
    list.Exchange(0, 1);
    EXPECT_EQ(list[0].Name, "b");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    try {
        list.GetItem(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
}

TEST(ItemParameters, EditReachesTheOwnerOrLeavesTheResult) {
    EditRecorder owner;
    TItemParameters list(&owner);
    TItemParameter& row = list.Add("Font", "Arial,8", "Text", "", ptFont, "Item");
    std::string result = "unchanged";
    row.Edit("Arial,8", result);
    EXPECT_EQ(result, "edited:Arial,8");
    EXPECT_EQ(owner.seen, &row);

    TItemParameter orphan(nullptr, "Font", "x", "", "", ptFont, "Item");
    result = "unchanged";
    orphan.Edit("x", result);
    EXPECT_EQ(result, "unchanged");
}

TEST(ItemParameters, LoadsSectionsAndKeysInFileOrder) {
    TempDir dir;
    WriteFile(dir.File("p.ovp"), "[A]\r\nx=1\r\ny=\r\n; comment\r\n[B]\r\nz=a = b\r\n");
    TItemParameters list;
    list.Add("pre", "0", "", "", ptNumber, "P");
    list.LoadFromFile(dir.File("p.ovp"));
    ASSERT_EQ(list.Count(), 4);
    const char* expected[][3] = {{"A", "x", "1"}, {"A", "y", ""}, {"B", "z", "a = b"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i + 1].Section, expected[i][0]);
        EXPECT_EQ(list[i + 1].Name, expected[i][1]);
        EXPECT_EQ(list[i + 1].Value, expected[i][2]);
        EXPECT_EQ(list[i + 1].ParameterType, ptString);
        EXPECT_EQ(list[i + 1].Category, "");
    }
}

TEST(ItemParameters, MissingFileLoadsNothing) {
    TItemParameters list;
    list.LoadFromFile("/nonexistent/dir/file.ovp");
    EXPECT_EQ(list.Count(), 0);
}

TEST(ItemParameters, SaveIntoAFreshFileGivesExactlyTheRows) {
    TempDir dir;
    TItemParameters list;
    list.Add("ItemStep", "1", "", "", ptFloat, "Project");
    list.Add("Item0", "Welcome", "Hidden", "", ptString, "Project");
    list.Add("ItemType", "1", "", "", ptNumber, "Welcome");
    list.Add("Text", "Hello, \"World\"", "", "", ptString, "Welcome");
    list.Add("itemstep", "2", "", "", ptFloat,
             "PROJECT");   // same key again: the later value wins in the file
    list.SaveToFile(dir.File("p.ovp"));
    EXPECT_EQ(ReadFile(dir.File("p.ovp")),
              "[Project]\nitemstep=2\nItem0=Welcome\n[Welcome]\nItemType=1\nText=Hello, \"World\"\n");
}

TEST(ItemParameters, SaveUpdatesAnExistingFileInPlace) {
    TempDir dir;
    WriteFile(dir.File("p.ovp"), "[Project]\nItemStep=1\nKeep=yes\n\n[Other]\nz=9\n");
    TItemParameters list;
    list.Add("ITEMSTEP", "5", "", "", ptFloat, "project");
    list.Add("New", "n", "", "", ptString, "Project");
    list.Add("k", "v", "", "", ptString, "Fresh");
    list.SaveToFile(dir.File("p.ovp"));
    EXPECT_EQ(ReadFile(dir.File("p.ovp")),
              "[Project]\nITEMSTEP=5\nKeep=yes\nNew=n\n\n[Other]\nz=9\n[Fresh]\nk=v\n");
}

TEST(ItemParameters, LongValuesAndCodePageBytesRoundTrip) {
    TempDir dir;
    std::string value(5000, 'x');
    for (std::size_t i = 0; i < value.size(); i += 7) value[i] = static_cast<char>(0x80 + i % 0x7F);
    value[10] = '=';
    TItemParameters list;
    list.Add("Text", value, "", "", ptString, "Item\xE9");
    list.Add("Lead", "  two blanks", "", "", ptString, "Item\xE9");
    list.SaveToFile(dir.File("p.ovp"));
    TItemParameters back;
    back.LoadFromFile(dir.File("p.ovp"));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0].Section, "Item\xE9");
    EXPECT_EQ(back[0].Value, value);
    EXPECT_EQ(back[1].Value, "  two blanks");
}

// Item names become section names and may hold any text: each must come back exactly as written.
TEST(ItemParameters, EverySectionNameReadsBackAsWritten) {
    TempDir dir;
    const std::vector<std::string> names = {" Lead", "Trail ", "  ", "a]b", "[x]", "", "k=v", ";semi"};
    TItemParameters list;
    for (const std::string& name : names) list.Add("ItemType", "1", "", "", ptNumber, name);
    list.SaveToFile(dir.File("p.ovp"));
    TItemParameters back;
    back.LoadFromFile(dir.File("p.ovp"));
    ASSERT_EQ(back.Count(), static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(back[static_cast<int>(i)].Section, names[i]);
        EXPECT_NE(back.Find(names[i], "ItemType"), nullptr) << "[" << names[i] << "]";
    }
    // A hand-written line with more after the closing bracket still opens its section.
    TIniFile ini = TIniFile::FromText("[Sec] ; note\nk=1\n");
    EXPECT_EQ(ini.ReadString("Sec", "k"), "1");
}

TEST(ItemParameters, FailedWriteLeavesTheOldFileAndSaysSo) {
    if (::geteuid() == 0) {
        // root writes into read-only folders; use a path whose folder does not exist instead
    }
    TempDir dir;
    const std::string missing = dir.File("no/such/folder/p.ovp");
    TItemParameters list;
    list.Add("a", "1", "", "", ptString, "S");
    try {
        list.SaveToFile(missing);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missing + ". No such file or directory");
    }

    // The target is a folder: the rename fails, the folder stays and no temporary file is left behind.
    fs::create_directory(dir.File("taken"));
    fs::create_directory(dir.File("taken/inside"));
    EXPECT_THROW(list.SaveToFile(dir.File("taken")), Exception);
    EXPECT_TRUE(fs::is_directory(dir.File("taken")));
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.Path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(IniFile, CaseInsensitiveSectionsAndKeysFirstOccurrenceWins) {
    TIniFile ini = TIniFile::FromText("[Sec]\nKey=1\nkey=2\n[SEC]\nother=3\n[Next]\n");
    EXPECT_EQ(ini.ReadString("sec", "KEY"), "1");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Sec", "Next"}));
    EXPECT_EQ(ini.KeyNames("sec"), (std::vector<std::string>{"Key"}));
    EXPECT_FALSE(ini.ValueExists("Next", "Key"));
    ini.WriteString("next", "Key", "v");
    EXPECT_EQ(ini.ToText(), "[Sec]\nKey=1\nkey=2\n[SEC]\nother=3\n[Next]\nKey=v\n");
}

TEST(IniFile, KeepsPermissionsOfTheReplacedFile) {
    TempDir dir;
    WriteFile(dir.File("p.ini"), "[S]\na=1\n");
    ::chmod(dir.File("p.ini").c_str(), 0640);
    TIniFile ini(dir.File("p.ini"));
    ini.WriteString("S", "a", "2");
    ini.SaveToFile(dir.File("p.ini"));
    struct stat st {};
    ::stat(dir.File("p.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFile(dir.File("p.ini")), "[S]\na=2\n");
}

// Hand-edited values read as the Windows profile reader reads them, and every value written reads back.
TEST(IniFile, ValuesLoseTheirBlanksAndOnePairOfQuotes) {
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"v=800 ", "800"},
        {"v=\t 800\t", "800"},
        {"v = 800", "800"},
        {"v=\"Times New Roman\",12", "\"Times New Roman\",12"},   // the quotes do not enclose the whole value
        {"v=\"  padded  \"", "  padded  "},
        {"v= 'single' ", "single"},
        {"v=\"\"", ""},
        {"v=\"\"\"\"", "\"\""},   // one pair only
        {"v=\"mixed'", "\"mixed'"},
        {"v=\"", "\""},
        {"v=Hello, \"World\"", "Hello, \"World\""},
    };
    for (const auto& c : cases) {
        const TIniFile ini = TIniFile::FromText(std::string("[S]\n") + c.line + "\n");
        EXPECT_EQ(ini.ReadString("S", "v"), c.value) << c.line;
    }
    TempDir dir;
    const std::string values[] = {" lead", "trail ",    "\t",     "\"quoted\"", "'single'", "\"",    "\"\"",
                                  "'",     "a \"b\" c", "\"open", "close'",     "",         "plain", "x=y"};
    TItemParameters list;
    for (const std::string& value : values)
        list.Add("k" + std::to_string(list.Count()), value, "", "", ptString, "S");
    list.SaveToNewFile(dir.File("q.ovp"));
    TItemParameters back;
    back.LoadFromFile(dir.File("q.ovp"));
    ASSERT_EQ(back.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(back[i].Value, list[i].Value) << "[" << list[i].Value << "]";
    // Only values that the reader would change are quoted.
    EXPECT_NE(ReadFile(dir.File("q.ovp")).find("\nk12=plain\n"), std::string::npos);
    EXPECT_NE(ReadFile(dir.File("q.ovp")).find("\nk0=\" lead\"\n"), std::string::npos);
}

// A FIFO, a device or a huge file named as a project: refused at once, with the open error's form.
TEST(ItemParameters, LoadRefusesWhatIsNotARegularFileOfBoundedSize) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.ovp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big.ovp");
    WriteFile(big, "[Project]\nItemStep=1\n");
    ASSERT_EQ(::truncate(big.c_str(), MaxProfileFileSize + 1), 0);   // sparse: costs no disk
    const std::string limit = std::to_string(MaxProfileFileSize);
    const struct {
        std::string file, message;
    } cases[] = {
        {fifo, "Cannot open file \"" + fifo + "\". Not a regular file"},
        {"/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
        {big, "Cannot open file \"" + big + "\". File too large (more than " + limit + " bytes)"},
    };
    for (const auto& c : cases) {
        // Refused without reading: a read of the pipe or the device would never end.
        EXPECT_TRUE(ovalon::testing::EndsWithin([file = c.file, message = c.message] {
            TItemParameters list;
            try {
                list.LoadFromFile(file);
                ADD_FAILURE() << file;
            } catch (const Exception& e) {
                EXPECT_EQ(std::string(e.what()), message);
            }
            EXPECT_EQ(list.Count(), 0);
        })) << c.file;
    }
    // A file of exactly the limit is read.
    ASSERT_EQ(::truncate(big.c_str(), MaxProfileFileSize), 0);
    TItemParameters list;
    list.LoadFromFile(big);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ReadRegularFile(big, MaxProfileFileSize).size(), MaxProfileFileSize);
}

TEST(ItemParameters, ReadOnlyProjectFileIsRefusedNotReplaced) {
    TempDir dir;
    const std::string file = dir.File("ro.ovp");
    WriteFile(file, "[Project]\nItemStep=1\n");
    ::chmod(file.c_str(), 0444);
    TItemParameters list;
    list.Add("ItemStep", "2", "", "", ptString, "Project");
    for (const bool fresh : {true, false}) {
        try {
            fresh ? list.SaveToNewFile(file) : list.SaveToFile(file);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + file + ". Permission denied");
        }
    }
    EXPECT_EQ(ReadFile(file), "[Project]\nItemStep=1\n");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A killed save leaves "<file>.ovalon-save-XXXXXX"; the next save of that file removes it, but neither a
// copy that a running save holds, nor another file's copy, nor a name that only looks alike.
TEST(ItemParameters, ASaveRemovesTheStaleTemporariesOfItsFile) {
    TempDir dir;
    const std::string file = dir.File("p.ovp");
    const std::string prefix = file + std::string(SaveTemporaryInfix);
    WriteFile(prefix + "Ab3xYz", "stale");
    WriteFile(prefix + "Held00", "being written");
    WriteFile(dir.File("other.ovp") + std::string(SaveTemporaryInfix) + "Ab3xYz", "someone else's");
    WriteFile(prefix + "short", "not ours");
    const int held = ::open((prefix + "Held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TItemParameters list;
    list.Add("a", "1", "", "", ptString, "S");
    list.SaveToNewFile(file);
    ::close(held);
    EXPECT_EQ(ReadFile(file), "[S]\na=1\n");
    EXPECT_FALSE(fs::exists(prefix + "Ab3xYz"));
    EXPECT_TRUE(fs::exists(prefix + "Held00"));
    EXPECT_TRUE(fs::exists(dir.File("other.ovp") + std::string(SaveTemporaryInfix) + "Ab3xYz"));
    EXPECT_TRUE(fs::exists(prefix + "short"));
    list.SaveToNewFile(file);   // the holder is gone: now it is stale
    EXPECT_FALSE(fs::exists(prefix + "Held00"));
}

// Past the row-by-row size the index gives the same answers: the first of equal rows, only a-z folded,
// and rows renamed through operator[] found under their new names.
TEST(ItemParameters, IndexedFindKeepsTheFirstMatchAndSeesRenames) {
    TItemParameters list;
    for (int i = 0; i < 200; ++i)
        list.Add("Key" + std::to_string(i), std::to_string(i), "", "", ptString, "Sec");
    list.Add("KEY7", "later", "", "", ptString, "SEC");
    list.Add("\xC9t\xE9", "accented", "", "", ptString, "Sec");
    list.Add("", "empty", "", "", ptString, "ab");
    EXPECT_EQ(list.Find("sec", "key7")->Value, "7");
    EXPECT_EQ(list.Find("Sec", "\xC9t\xE9")->Value, "accented");
    EXPECT_EQ(list.Find("Sec", "\xC9T\xC9"), nullptr);   // accented letters match exactly
    EXPECT_EQ(list.Find("a", "b"), nullptr);
    EXPECT_EQ(list.Find("ab", "")->Value, "empty");
    EXPECT_EQ(list.Find("Sec", "Key200"), nullptr);

    for (int i = 0; i < list.Count(); ++i)
        if (list[i].Section == "Sec") list[i].Section = "Renamed";
    EXPECT_EQ(list.Find("renamed", "KEY7")->Value, "7");
    EXPECT_EQ(list.Find("SEC", "key7")->Value, "later");
    list.Delete(0);
    list.Exchange(0, 1);
    EXPECT_EQ(list.Find("Renamed", "Key0"), nullptr);
    EXPECT_EQ(list.Find("Renamed", "Key2")->Value, "2");
    list.Clear();
    EXPECT_EQ(list.Find("Renamed", "Key2"), nullptr);
}

TEST(IniFile, IndexedWritesKeepTheFileOrder) {
    // A section that occurs twice: only its first occurrence is read and written, new keys go after its
    // last non-blank line, and a key that is written again keeps its line.
    TIniFile ini = TIniFile::FromText("; note\n[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n");
    ini.WriteString("a", "New", "4");
    ini.WriteString("A", "X", "5");
    ini.WriteString("C", "w", "6");
    ini.WriteString("b", "y", "7");
    EXPECT_EQ(ini.ToText(), "; note\n[A]\nX=5\nNew=4\n\n[B]\ny=7\n[a]\nz=3\n[C]\nw=6\n");
    EXPECT_EQ(ini.KeyNames("A"), (std::vector<std::string>{"X", "New"}));
    EXPECT_FALSE(ini.ValueExists("A", "z"));
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B", "C"}));
    const TIniFile copy = ini;   // a copy reads the same texts
    EXPECT_EQ(copy.ReadString("c", "W"), "6");
}

}   // namespace

// A project of a million keys once took 35 times its size (562 MB for 16 MiB), one of a million sections
// 30 times (296 MB): rows read from the file
// are kept as places in its text until they are asked for, and the profile's lines and indexes are
// compact. Lookups still fold only a-z and find the first of a name.
TEST(ItemParameters, LargeProjectsTakeASmallMultipleOfTheirSize) {
    TempDir dir;
    std::string keys = "[Project]\n", sections;
    for (int i = 0; i < 1000000; ++i) {
        keys += "Key" + std::to_string(i) + "=v\n";
        sections += "[S" + std::to_string(i) + "]\n";
    }
    sections += "[s999999]\nk=first\n[Last]\nk=1\n";
    keys += "key7=second\n";
    WriteFile(dir.File("keys.ovp"), keys);
    WriteFile(dir.File("sections.ovp"), sections);
    const struct {
        const char* Name;
        std::size_t Size;
        const char* Section;
        const char* Key;
        const char* Value;
        int Rows;
    } cases[] = {
        {"keys.ovp", keys.size(), "PROJECT", "KEY7", "v", 1000000},
        {"sections.ovp", sections.size(), "last", "K", "1", 1},   // the repeated section's key is not read
    };
    for (const auto& c : cases) {
        const auto load = [&] {
            TItemParameters list;
            list.LoadFromFile(dir.File(c.Name));
            EXPECT_EQ(list.Count(), c.Rows);
            const TItemParameter* row = list.Find(c.Section, c.Key);
            EXPECT_TRUE(row && row->Value == c.Value) << c.Name;
        };
        load();
        const std::size_t peak = ovalon::testing::PeakMemoryGrowth(load);
        std::printf("%s (%zu bytes): peak memory growth %.1f MB\n", c.Name, c.Size, peak / 1e6);
        EXPECT_LT(peak, 12 * c.Size) << c.Name;
    }
}

// A writable file in a folder that refuses new files is written in place (the temporary copy cannot be
// made there); a file that does not exist yet cannot be, and the message says why. As root, whom no
// folder refuses, the save runs in a child that has dropped to the user nobody.
TEST(ItemParameters, AFolderThatRefusesTheCopyGetsTheFileWrittenInPlace) {
    TempDir dir;
    const std::string folder = dir.File("refusing"), file = folder + "/p.ovp", fresh = folder + "/new.ovp";
    fs::create_directory(folder);
    WriteFile(file, "[Project]\nItemStep=1\nOld=gone\n");
    const bool root = ::geteuid() == 0;
    constexpr uid_t Nobody = 65534;
    if (root) {
        ASSERT_EQ(::chmod(dir.File("").c_str(), 0755), 0);
        ASSERT_EQ(::chown(file.c_str(), Nobody, Nobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    TItemParameters list;
    list.Add("ItemStep", "2", "", "", ptString, "Project");
    // 0: written in place and the new file refused with the reason; 1, 2: not; 3: cannot drop to nobody.
    const auto save = [&]() -> int {
        try {
            list.SaveToNewFile(file);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        try {
            list.SaveToNewFile(fresh);
        } catch (const Exception& e) {
            return std::string(e.what()) == "Unable to write to " + fresh + ". Permission denied" ? 0 : 2;
        }
        return 2;
    };
    int outcome = 0;
    if (root) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(3);
            ::_exit(save());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome = WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    } else {
        outcome = save();
    }
    ::chmod(folder.c_str(), 0755);
    if (outcome == 3) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(ReadFile(file), "[Project]\nItemStep=2\n");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

namespace {

// Runs work in a child process and gives back what it reported (a text), so that a child can change what
// a test process must keep: its mounts, its capabilities, its file size limit.
std::string ReportOfChild(const std::function<std::string()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(pipe[0]);
        const std::string report = work();
        [[maybe_unused]] const ssize_t put = ::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Gives up every capability, so that root too meets the folders' permissions (a folder without write
// permission then refuses new files, as it does everyone else).
bool DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A file system of the child's own: a tmpfs of the given size mounted on the folder in a private mount
// namespace (in a user namespace of its own when not root). False where that cannot be made.
bool MountSmallFileSystem(const std::string& folder, std::size_t bytes) {
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        try {
            WriteFile("/proc/self/setgroups", "deny");
            WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        } catch (const std::exception&) {
            return false;
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the file system that holds the folder: a file grown until no byte more fits.
void FillFileSystem(const std::string& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

std::string SaveFailure(const TItemParameters& list, const std::string& file) {
    try {
        list.SaveToNewFile(file);
        return "saved";
    } catch (const Exception& e) {
        return e.what();
    }
}

// The text of a project file of about the given size.
TItemParameters ProjectOfSize(std::size_t bytes, char fill) {
    TItemParameters list;
    list.Add("ItemStep", "2", "", "", ptString, "Project");
    for (std::size_t i = 0; i * 110 < bytes; ++i)
        list.Add("Key" + std::to_string(i), std::string(100, fill), "", "", ptString, "Project");
    return list;
}

}   // namespace

// A file written in place (its folder refuses the temporary copy) on a full disk: the save fails with the
// reason, and not one byte of the old file is touched; once there is room the same save goes through.
TEST(ItemParameters, AFileWrittenInPlaceOnAFullDiskStaysAsItWas) {
    TempDir dir;
    const std::string mount = dir.File("disk");
    fs::create_directory(mount);
    const std::string report = ReportOfChild([&]() -> std::string {
        if (!MountSmallFileSystem(mount, 256 * 1024)) return "skip";
        const std::string folder = mount + "/refusing", file = folder + "/p.ovp";
        fs::create_directory(folder);
        const std::string old = "[Project]\nItemStep=1\nOld=" + std::string(3000, 'o') + "\n";
        WriteFile(file, old);
        FillFileSystem(mount + "/filler");
        struct stat before {};
        ::stat(file.c_str(), &before);
        if (::chmod(folder.c_str(), 0555) != 0 || !DropCapabilities()) return "skip";
        const TItemParameters list = ProjectOfSize(40000, 'n');
        std::string lines = SaveFailure(list, file) + "\n";
        struct stat after {};
        ::stat(file.c_str(), &after);
        lines += ReadFile(file) == old ? "kept\n" : "changed: " + ReadFile(file).substr(0, 40) + "\n";
        lines +=
            before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec
                ? "untouched\n"
                : "written\n";
        ::unlink((mount + "/filler").c_str());
        lines += SaveFailure(list, file) + "\n";
        TItemParameters reread;
        reread.LoadFromFile(file);
        lines += std::to_string(reread.Count()) + "/" + std::to_string(list.Count()) + "\n";
        return lines;
    });
    if (report == "skip") GTEST_SKIP() << "no file system of the test's own can be mounted here";
    const std::string file = mount + "/refusing/p.ovp";
    const TItemParameters list = ProjectOfSize(40000, 'n');
    EXPECT_EQ(report, "Unable to write to " + file + ". No space left on device\nkept\nuntouched\nsaved\n" +
                          std::to_string(list.Count()) + "/" + std::to_string(list.Count()) + "\n");
}

// A write in place that fails part way (here past the file size limit, whatever the disk holds) puts the
// old bytes back: shorter and longer old files, each left as it was.
TEST(ItemParameters, AWriteInPlaceThatFailsPartWayPutsTheOldBytesBack) {
    TempDir dir;
    const std::string folder = dir.File("refusing"), file = folder + "/p.ovp";
    fs::create_directory(folder);
    struct Case {
        std::size_t OldSize;
        const char* Name;
    };
    for (const Case c : {Case{2000, "a shorter old file"}, Case{30000, "a longer old file"}}) {
        const std::string old = "[Project]\nOld=" + std::string(c.OldSize, 'o') + "\n";
        WriteFile(file, old);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const std::string report = ReportOfChild([&]() -> std::string {
            if (!DropCapabilities()) return "skip";
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return SaveFailure(ProjectOfSize(20000, 'n'), file);
        });
        ::chmod(folder.c_str(), 0755);
        if (report == "skip") GTEST_SKIP() << "cannot give up capabilities here";
        EXPECT_EQ(report, "Unable to write to " + file + ". File too large") << c.Name;
        EXPECT_EQ(ReadFile(file), old) << c.Name;
    }
}

// A line break in a section name, key or value would be written as more lines (another key, another
// section, another item): the writer refuses it, and the file, whichever way it is saved, stays whole.
TEST(ItemParameters, ALineBreakInASectionKeyOrValueIsRefusedAndTheFileKept) {
    TempDir dir;
    const std::string file = dir.File("p.ovp");
    const std::string old = "[Project]\nItem0=Pic\n[Pic]\nItemType=5\n";
    struct Case {
        const char* Where;
        std::string Section, Key, Value, Reason;
    };
    std::vector<Case> cases;
    for (const std::string lineBreak : {"\r", "\n", "\r\n"}) {
        cases.push_back({"value", "Pic", "FileName", "a.png" + lineBreak + "Item1=Extra",
                         "The value of FileName in section [Pic] holds a line break"});
        cases.push_back({"key", "Pic", "File" + lineBreak + "Name", "a.png",
                         "The key name in section [Pic] holds a line break"});
        cases.push_back({"section", "Pic" + lineBreak + "[Extra]", "FileName", "a.png",
                         "The section name holds a line break"});
    }
    for (const Case& c : cases) {
        WriteFile(file, old);
        TItemParameters list;
        list.Add("ItemStep", "2", "", "", ptString, "Project");   // a good row before the bad one
        list.Add(c.Key, c.Value, "", "", ptFilePath, c.Section);
        for (const bool fresh : {true, false}) {
            try {
                fresh ? list.SaveToNewFile(file) : list.SaveToFile(file);
                ADD_FAILURE() << c.Where << " written";
            } catch (const Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Unable to write to " + file + ". " + c.Reason) << c.Where;
            }
            EXPECT_EQ(ReadFile(file), old) << c.Where;
        }
    }
    // Other control characters are kept as they are.
    TItemParameters list;
    list.Add("Text", "a\tb\x01", "", "", ptString, "S");
    list.SaveToNewFile(file);
    TItemParameters reread;
    reread.LoadFromFile(file);
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_EQ(reread[0].Value, "a\tb\x01");
}
