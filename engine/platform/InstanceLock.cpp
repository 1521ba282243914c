#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovalon {

namespace {

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}   // namespace

std::string UserRuntimeDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') return xdg;
    std::string folder = "/tmp/ovalon-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

TInstanceLock::TInstanceLock(const std::string& mutexName) {
    std::string fileName = mutexName;
    for (char& c : fileName)
        if (c == '/') c = '_';
    std::string folder = UserRuntimeDirectory();
    if (!folder.empty()) Path = folder + "/" + fileName + ".lock";
}

TInstanceLock::~TInstanceLock() {
    Release();
}

bool TInstanceLock::TryAcquire() {
    if (Fd >= 0) return true;
    if (Path.empty()) return false;
    int fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

void TInstanceLock::Release() {
    if (Fd >= 0) {
        // The file stays: removing it would let a later holder lock a different inode than a waiting one.
        ::close(Fd);
        Fd = -1;
    }
}

}   // namespace ovalon
