// The loader's side of the metafile converter: what it hands over, how it reads the answer, and the
// limits on a converter that misbehaves (tests/media/FakeConverter.cpp plays each fault).
#include "media/PictureTestSupport.h"

#include "media/ConverterRun.h"

#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

namespace ovalon::testing {
namespace {

using ::testing::HasSubstr;
using picture_detail::TConverterSetup;

// Caps this process's address space at its present size and `more` bytes (none when 0) while it lives.
class TAddressSpaceCap {
public:
    // Reads VmSize (in kilobytes) from /proc/self/status and lowers only the soft RLIMIT_AS; for
    // example, 200000 kB plus 1 GiB gives a soft cap of 204800000 + 1073741824 bytes. It returns
    // without a cap when `more` is 0, when getrlimit fails or when no VmSize field is found.
    explicit TAddressSpaceCap(std::uint64_t more) {
        if (more == 0 || getrlimit(RLIMIT_AS, &FBefore) != 0) return;
        std::ifstream status("/proc/self/status");
        std::string key;
        std::uint64_t kilobytes = 0;
        while (status >> key && key != "VmSize:") status.ignore(1 << 16, '\n');
        if (!(status >> kilobytes)) return;
        // The hard limit stays as it was, so the destructor can raise the soft limit back.
        const rlimit cap{rlim_t(kilobytes * 1024 + more), FBefore.rlim_max};
        FCapped = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~TAddressSpaceCap() {
        // Restores only after a successful setrlimit, so a cap that was never set leaves the
        // limits untouched.
        if (FCapped) setrlimit(RLIMIT_AS, &FBefore);
    }
    TAddressSpaceCap(const TAddressSpaceCap&) = delete;
    TAddressSpaceCap& operator=(const TAddressSpaceCap&) = delete;

private:
    rlimit FBefore{};
    bool FCapped = false;
};

class ConverterTest : public TPictureFolder {
protected:
    // Clears the fault mode and the converter setup so later tests in the same process start from
    // the default converter.
    void TearDown() override {
        unsetenv("OVALON_FAKE_CONVERTER");
        picture_detail::SetConverterSetupForTests({});
    }

    // The setup is taken by value, so overriding Program here never changes the caller's copy; the
    // caller's limits stay as given.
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
        // Red is the low byte of the file size, green the next byte and blue the format letter, so
        // a 300-byte WMF would give {44, 1, 'w', 255}.
        EXPECT_EQ(PixelAt(image, 0, 0), (TRgba{int(file.size() & 0xFF), int(file.size() >> 8), c.argument, 255}));
        EXPECT_EQ(PixelAt(image, 1, 0)[0], 0) << "descriptors of the program reached the converter";
        EXPECT_TRUE(image.HasAlpha);
    }
}

TEST_F(ConverterTest, MisbehavingConverterFailsThePictureOnly) {
    // Each setup tightens a single limit, so each case shows which limit caught its fault.
    TConverterSetup quickCpu, quickWall, smallMemory, quickIdle;
    quickCpu.CpuSeconds = 1;
    quickWall.WallSeconds = 1;
    smallMemory.AddressSpace = std::uint64_t(512) << 20;
    quickIdle.IdleSeconds = 1;
    // The long wall limit lets the one-second idle limit fire first when the fake sleeps.
    quickIdle.WallSeconds = 30;
    const struct {
        const char* mode;
        TConverterSetup setup;
        const char* problem;
        bool littleMemory = false;   // the loader itself may not allocate what the answer announces
    } cases[] = {
        {"refuse", {}, ": no good"},
        {"spin", quickCpu, ": the converter took too long"},
        {"spin-report", quickCpu, ": stopped by SIGXCPU"},
        {"spin-deaf", quickCpu, ": the converter took too long"},
        {"sleep", quickWall, ": the converter took too long"},
        {"sleep", quickIdle, ": the converter stopped working"},
        {"stop", quickIdle, ": the converter stopped working"},
        {"die", {}, ": the converter failed on this file"},
        {"fail", {}, ": the converter failed on this file"},
        {"short", {}, ": the converter failed on this file"},
        {"garbled", {}, ": the converter failed on this file"},
        {"huge", {}, ": the converter failed on this file"},
        {"extra", {}, ": the converter failed on this file"},
        {"long-reason", {}, ": the converter failed on this file"},
        {"lying-reason", {}, ": the converter failed on this file", true},
        {"memory", smallMemory, ": the memory limit held"},
    };
    // One file serves every case; only the fault mode and limits change between iterations.
    const std::string path = Write("picture.wmf", FixtureBytes("halves.wmf"));
    for (const auto& c : cases) {
        UseFake(c.mode, c.setup);
        // For the lying-reason case the whole test process gets at most 1 GiB more address space,
        // and only until this iteration ends.
        const TAddressSpaceCap cap(c.littleMemory ? std::uint64_t(1) << 30 : 0);
        EXPECT_THAT(FailureOf(path), HasSubstr("Invalid WMF picture " + path + std::string(c.problem))) << c.mode;
    }
}

TEST_F(ConverterTest, FilesTheChecksRefuseNeverReachTheConverter) {
    UseFake("draw");
    const TBytes wmf = FixtureBytes("halves.wmf");
    // The last six bytes are cut while the fake would still draw, so the truncation message can
    // only come from a check made before any conversion.
    EXPECT_THAT(FailureOf(Write("cut.wmf", TBytes(wmf.begin(), wmf.end() - 6))),
                HasSubstr("the metafile is truncated"));
}

TEST_F(ConverterTest, MissingConverterFailsThePictureWithItsPath) {
    TConverterSetup missing;
    missing.Program = PathOf("no-such-converter");
    picture_detail::SetConverterSetupForTests(missing);
    const std::string path = Write("picture.emf", FixtureBytes("halves.emf"));
    // The text in parentheses is the system's message for ENOENT.
    EXPECT_EQ(FailureOf(path), "Invalid EMF picture " + path + ": the metafile converter " + missing.Program +
                                   " cannot be started (No such file or directory)");
}

TEST_F(ConverterTest, TheProgramsConverterIsTheOneBesideTheRunningExecutable) {
    EXPECT_EQ(picture_detail::DefaultConverterSetup().Program,
              QCoreApplication::applicationDirPath().toStdString() + "/ovalon-metafile-converter");
}

// A process as /proc shows it: its parent, its state letter ('Z' once it has ended) and its program.
struct TProcessEntry {
    pid_t Parent = 0;
    char State = 0;
    std::string Program;
};

// Returns true only when the state letter and parent were parsed. An unreadable exe link is
// ignored and leaves Program empty.
bool ReadProcess(pid_t pid, TProcessEntry& entry) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream stat(folder + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name sits in parentheses and may itself contain ')' or spaces, so the fields are
    // read after the last ')'.
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos) return false;
    std::istringstream rest(line.substr(name + 1));
    rest >> entry.State >> entry.Parent;
    std::error_code error;
    entry.Program = std::filesystem::read_symlink(folder + "/exe", error).string();
    return bool(rest);
}

bool Vanished(pid_t pid) {
    TProcessEntry entry;
    // A zombie counts as gone, since it has ended even if its parent has not reaped it yet.
    return !ReadProcess(pid, entry) || entry.State == 'Z' || entry.State == 'X';
}

// The process that `parent` started, once it runs `program`; 0 while there is none.
pid_t ChildRunning(pid_t parent, const std::string& program) {
    // The exe link holds a resolved path, so the wanted program is resolved the same way.
    // canonical throws if the program does not exist.
    const std::string wanted = std::filesystem::canonical(program).string();
    for (const auto& folder : std::filesystem::directory_iterator("/proc")) {
        const std::string name = folder.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        TProcessEntry entry;
        const pid_t pid = pid_t(std::stol(name));
        // A process that ends between listing and reading fails ReadProcess and is skipped.
        if (ReadProcess(pid, entry) && entry.Parent == parent && entry.Program == wanted && !Vanished(pid))
            return pid;
    }
    return 0;
}

// How far a process has read its standard input; -1 when that cannot be seen.
long long InputPosition(pid_t pid) {
    // Scans the fdinfo of descriptor 0 for its "pos:" field. position stays -1 when the file
    // cannot be opened or lacks that field.
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/0");
    std::string key;
    long long position = -1;
    while (info >> key)
        if (key == "pos:") {
            info >> position;
            break;
        }
    return position;
}

// The loader program (tests/media/LoadPictureProgram.cpp) on one picture; killed on every way out, and so
// is its converter.
class TLoaderProgram {
public:
    // The fault mode is set only in the child's environment. Without one the program inherits this
    // process's environment unchanged.
    TLoaderProgram(const QStringList& arguments, const char* fakeMode = nullptr) {
        if (fakeMode) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("OVALON_FAKE_CONVERTER", fakeMode);
            Process.setProcessEnvironment(environment);
        }
        Process.start(OVALON_LOAD_PICTURE_PROGRAM, arguments);
        Started = Process.waitForStarted(5000);
    }
    ~TLoaderProgram() {
        // The converter is killed first, then the program is killed and reaped, so neither
        // outlives the test.
        if (Converter > 0 && !Vanished(Converter)) kill(Converter, SIGKILL);
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }

    pid_t Pid() const { return pid_t(Process.processId()); }

    // Everything it has printed so far.
    const std::string& Output() {
        // readAllStandardOutput drains what has arrived, so each call appends to Printed, and
        // Output keeps everything printed so far.
        Printed += Process.readAllStandardOutput().toStdString();
        return Printed;
    }

    bool Says(const std::string& text) { return Output().find(text) != std::string::npos; }

    QProcess Process;
    bool Started = false;
    pid_t Converter = 0;   // ended with the program when the test leaves it behind

private:
    std::string Printed;
};

// A picture that keeps the converter busy for a good while: thousands of filled circles over the largest
// drawing.
TBytes SlowWmf() {
    TBytes wmf = FixtureBytes("halves.wmf");
    // Writes a 16000 by 16000 box into bytes 6 to 13 and 96 into bytes 14 and 15, in host byte
    // order.
    const std::int16_t box[4] = {0, 0, 16000, 16000};
    std::memcpy(wmf.data() + 6, box, sizeof box);
    wmf[14] = 96;   // units per inch
    wmf[15] = 0;
    // The final six bytes are set aside and appended again after the new records, so the file
    // still ends with them.
    const TBytes end(wmf.end() - 6, wmf.end());
    wmf.resize(wmf.size() - 6);
    // Each record is seven 16-bit words, 14 bytes, so the loop adds 280000 bytes.
    for (int i = 0; i < 20000; ++i) {
        // META_ELLIPSE
        const std::uint16_t record[7] = {7, 0, 0x0418, std::uint16_t(i % 500), std::uint16_t(i % 300),
                                         std::uint16_t(i % 300 + 40), std::uint16_t(i % 500 + 40)};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
        wmf.insert(wmf.end(), bytes, bytes + sizeof record);
    }
    wmf.insert(wmf.end(), end.begin(), end.end());
    return wmf;
}

class ConverterLifetimeTest : public TPictureFolder {};

TEST_F(ConverterLifetimeTest, ConverterEndsWhenItsProgramIsKilled) {
    // Stopped mid-conversion, the converter neither works nor reaches a limit; it is the program's end
    // that must end it.
    const TBytes wmf = SlowWmf();
    const std::string path = Write("slow.wmf", wmf);
    TLoaderProgram loader({OVALON_METAFILE_CONVERTER, QString::fromStdString(path)});
    ASSERT_TRUE(loader.Started);
    // The wait ends once the converter has read the whole picture from standard input, and so is
    // converting, or once the loader already reports an outcome.
    ASSERT_TRUE(WaitFor([&] {
        loader.Converter = ChildRunning(loader.Pid(), OVALON_METAFILE_CONVERTER);
        return (loader.Converter > 0 && InputPosition(loader.Converter) == (long long)wmf.size()) ||
               loader.Says("loaded") || loader.Says("failed");
    }));
    ASSERT_GT(loader.Converter, 0) << loader.Output();
    // A stopped converter neither finishes nor uses processor time, so neither its work nor its
    // limits can end it.
    kill(loader.Converter, SIGSTOP);
    TProcessEntry converter;
    ASSERT_TRUE(WaitFor([&] { return ReadProcess(loader.Converter, converter) && converter.State == 'T'; }))
        << "the converter ended before it could be stopped: " << loader.Output();
    // SIGKILL gives the loader no chance to run any code of its own on the way out.
    kill(loader.Pid(), SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return Vanished(loader.Converter); }));
}

TEST_F(ConverterLifetimeTest, ConverterStartedForAnotherProgramEndsAtOnce) {
    // Its loader ended before the converter could follow it: the converter finds another parent.
    QProcess converter;
    // Started by the test itself, the converter's parent is the test process, not a loader.
    converter.setStandardInputFile(QString::fromStdString(Fixture("halves.wmf")));
    converter.start(OVALON_METAFILE_CONVERTER, {"wmf", "1", "20", "0"});
    ASSERT_TRUE(converter.waitForFinished(WaitDeadlineMs));
    EXPECT_EQ(converter.exitStatus(), QProcess::NormalExit);
    // It must end normally with code 1 and print nothing on standard output.
    EXPECT_EQ(converter.exitCode(), 1);
    EXPECT_TRUE(converter.readAllStandardOutput().isEmpty());
}

TEST_F(ConverterLifetimeTest, LimitThatCannotBeSetFailsThePictureWithTheReason) {
    const std::string path = Write("picture.wmf", FixtureBytes("halves.wmf"));
    // The expected reason names the processor-time limit and the system's message for EPERM.
    TLoaderProgram loader({"--deny-limits", OVALON_METAFILE_CONVERTER, QString::fromStdString(path)});
    ASSERT_TRUE(loader.Started);
    EXPECT_TRUE(WaitFor([&] { return loader.Says("loaded") || loader.Says("failed"); }));
    EXPECT_THAT(loader.Output(), HasSubstr("failed: Invalid WMF picture " + path +
                                           ": the converter's processor-time limit cannot be set (Operation "
                                           "not permitted)"));
}

TEST_F(ConverterLifetimeTest, TerminationSignalDuringAConversionEndsTheProgram) {
    // The converter works on and on (its limits are far away): only the signal can end the wait.
    const std::string path = Write("picture.wmf", FixtureBytes("halves.wmf"));
    // The spin fault keeps the converter busy, and this loader's limits are the defaults.
    TLoaderProgram loader({OVALON_FAKE_CONVERTER, QString::fromStdString(path)}, "spin");
    ASSERT_TRUE(loader.Started);
    // The wait also ends if the loader reports an outcome first, so the ASSERT_GT below can show
    // that output.
    ASSERT_TRUE(WaitFor([&] {
        loader.Converter = ChildRunning(loader.Pid(), OVALON_FAKE_CONVERTER);
        return loader.Converter > 0 || loader.Says("loaded") || loader.Says("failed");
    }));
    ASSERT_GT(loader.Converter, 0) << loader.Output();
    kill(loader.Pid(), SIGTERM);
    EXPECT_TRUE(loader.Process.waitForFinished(WaitDeadlineMs));
    EXPECT_EQ(loader.Process.exitStatus(), QProcess::NormalExit);
    // The expected output shows exit code 3 after a SIGTERM (signal 15).
    EXPECT_EQ(loader.Process.exitCode(), 3);
    EXPECT_THAT(loader.Output(), HasSubstr("failed: Invalid WMF picture " + path +
                                           ": the conversion was interrupted\n"
                                           "ended by signal 15\n"));
    // This is checked as soon as the loader has exited, so the loader must have ended its
    // converter before exiting.
    EXPECT_TRUE(Vanished(loader.Converter));
}

}   // namespace
}   // namespace ovalon::testing
