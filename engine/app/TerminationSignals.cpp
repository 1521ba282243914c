#include "app/TerminationSignals.h"

#include "media/PictureLoader.h"
#include "platform/EndRequest.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace ovalon {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the one instance's pipe; read by the handler only.
volatile std::sig_atomic_t WriteEnd = -1;

extern "C" void OnTerminationSignal(int signal) {
    const int saved = errno;
    RequestEnd();   // seen at once by a wait that blocks the event loop
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t ignored = ::write(WriteEnd, &number, 1);
    errno = saved;
}

}   // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int)> reaction, QObject* parent)
    : QObject(parent), Reaction(std::move(reaction)) {
    // Without a pipe (no descriptors left) the signals keep their default action.
    ClearEndRequest();
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    WriteEnd = Pipe[1];
    Notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    connect(Notifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Signals) ::sigaction(signal, &action, nullptr);
    // A metafile's conversion holds the GUI thread; it watches the pipe and gives up as soon as a signal
    // is in it, which the event loop then reads.
    SetPictureLoadInterruption(Pipe[0]);
}

TTerminationSignals::~TTerminationSignals() {
    if (Pipe[0] < 0) return;
    SetPictureLoadInterruption(-1);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals) ::sigaction(signal, &action, nullptr);
    WriteEnd = -1;
    Notifier.reset();
    ::close(Pipe[0]);
    ::close(Pipe[1]);
}

void TTerminationSignals::Drain() {
    unsigned char number = 0;
    int last = 0;
    while (::read(Pipe[0], &number, 1) == 1) last = number;
    if (last && Reaction) Reaction(last);
}

}   // namespace ovalon
