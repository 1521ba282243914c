#pragma once
// A lock that lets one process at a time run a given role, named like a system-wide mutex. It is an
// exclusive flock on a file named after the mutex in a private folder of the user; the kernel drops it
// when the holder closes it or dies, so a crashed holder never blocks the next one.
#include <string>

namespace ovalon {

// The user's runtime folder, without a trailing "/": $XDG_RUNTIME_DIR when it is an absolute path to a
// private folder of this user. Otherwise a folder under the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), "ovalon/runtime-" followed by the host name (a home folder shared by several machines holds
// one per machine), made with mode 0700. A shared folder such as /tmp is never used, since another local
// user could make the entry first. Empty when no such folder can be had; error then gets the reason.
std::string UserRuntimeDirectory(std::string* error = nullptr);

class TInstanceLock {
public:
    // Throws when no private folder for the lock file can be had ("Cannot make a private folder for the
    // lock \"%s\". %s"), so that the program shows the failure instead of ending without a word.
    explicit TInstanceLock(const std::string& mutexName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock without waiting. False when another holder has it; throws when the lock file cannot
    // be opened or locked for another reason.
    bool TryAcquire();
    // Gives the lock up (also done by the destructor).
    void Release();
    bool Held() const { return Fd >= 0; }

    // The lock file: the runtime folder, "/", the mutex name with "/" replaced by "_", ".lock".
    const std::string& FilePath() const { return Path; }

private:
    std::string Name;
    std::string Path;
    int Fd = -1;
};

}   // namespace ovalon
