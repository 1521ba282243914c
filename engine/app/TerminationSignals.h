#pragma once
// SIGTERM, SIGINT and SIGHUP (how session managers, terminals and screen-saver hosts end a program) turned
// into a call on the GUI thread: the handler only writes the signal's number into a pipe, and a socket
// notifier on the pipe's other end runs the reaction from the event loop, also from the nested loop of a
// modal dialog. Both programs end through it: the show gives the display mode back first. The handler
// also notes the request at once (platform/EndRequest.h), for waits that keep the event loop from running.
// While a picture is being drawn by the metafile converter (which blocks the GUI thread), a signal ends
// that drawing at once, so the reaction follows within moments.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace ovalon {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; a signal that arrives before the event loop runs waits in the pipe. Without
    // a pipe the signals keep their default action. One instance at a time.
    explicit TTerminationSignals(std::function<void(int signal)> reaction, QObject* parent = nullptr);
    // Puts the default actions back and closes the pipe.
    ~TTerminationSignals() override;

private:
    void Drain();

    std::function<void(int)> Reaction;
    int Pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> Notifier;
};

}   // namespace ovalon
