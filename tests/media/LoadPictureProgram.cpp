// media_load_picture [--deny-limits] <converter> <picture>: a program that loads one picture through the
// given converter from its event loop and ends on the termination signals as the studio and the saver do.
// It prints "loading", then "loaded <width>x<height>" or "failed: <message>", and then waits; a
// termination signal prints "ended by signal <n>" and ends it with status 3. The converter's limits are
// generous, so that only what a test does ends a conversion. With --deny-limits no resource limit can be
// set, here or in the converter.
#include "app/TerminationSignals.h"
#include "media/ConverterRun.h"
#include "media/PictureLoader.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Every setrlimit and prlimit64 fails with EPERM, inherited by the programs this one starts.
bool DenyLimits() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prlimit64, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setrlimit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}   // namespace

int main(int argc, char** argv) {
    const bool denyLimits = argc > 1 && std::string(argv[1]) == "--deny-limits";
    if (argc != 3 + int(denyLimits)) return 2;
    if (denyLimits && !DenyLimits()) return 4;
    const std::string converter = argv[1 + int(denyLimits)], picture = argv[2 + int(denyLimits)];

    QCoreApplication application(argc, argv);
    ovalon::picture_detail::TConverterSetup setup;
    setup.Program = converter;
    setup.CpuSeconds = setup.WallSeconds = setup.IdleSeconds = 600;
    ovalon::picture_detail::SetConverterSetupForTests(setup);
    ovalon::TTerminationSignals endSignals([](int signal) {
        Say("ended by signal " + std::to_string(signal));
        QCoreApplication::exit(3);
    });
    QTimer::singleShot(0, [&picture] {
        Say("loading");
        try {
            const ovalon::TPictureImage image = ovalon::LoadPicture(picture);
            Say("loaded " + std::to_string(image.Width) + "x" + std::to_string(image.Height));
        } catch (const std::exception& error) {
            Say(std::string("failed: ") + error.what());
        }
    });
    return application.exec();
}
