#pragma once
// A lock that lets one process at a time run a given role, named like a system-wide mutex. It is an
// exclusive flock on a file named after the mutex in the user's runtime folder; the kernel drops it
// when the holder closes it or dies, so a crashed holder never blocks the next one.
#include <string>

namespace ovalon {

// The user's runtime folder, without a trailing "/": $XDG_RUNTIME_DIR when it is an absolute path,
// else /tmp/ovalon-<uid>, created with mode 0700. Empty when the fallback folder cannot be made or
// is not a private folder of this user (a foreign or symlinked /tmp entry is never used).
std::string UserRuntimeDirectory();

class TInstanceLock {
public:
    explicit TInstanceLock(const std::string& mutexName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock without waiting. False when another holder has it or the lock file cannot be opened.
    bool TryAcquire();
    // Gives the lock up (also done by the destructor).
    void Release();
    bool Held() const { return Fd >= 0; }

    // The lock file: the runtime folder, "/", the mutex name with "/" replaced by "_", ".lock".
    const std::string& FilePath() const { return Path; }

private:
    std::string Path;
    int Fd = -1;
};

}   // namespace ovalon
