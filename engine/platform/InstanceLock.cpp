/*
 * Finds or makes a private folder for this user and holds an exclusive flock on a lock file inside
 * it. UserRuntimeDirectory takes XDG_RUNTIME_DIR when it is private; otherwise it makes a folder
 * under the cache folder and checks it afterwards with IsPrivateFolder, since MakeFolders also
 * accepts a folder that already exists. The constructor only works out the path. TryAcquire opens
 * and locks the file, and Release or the destructor closes the descriptor, which drops the lock.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "values/Exception.h"

namespace ovalon {

namespace {

// A folder that only this user can change: a real folder (not a link), owned by the user, writable by
// no one else.
bool IsPrivateFolder(const std::string& path, std::string* why) {
    struct stat st {};
    // lstat, not stat, so that a symbolic link to a folder is seen as a link and refused.
    if (::lstat(path.c_str(), &st) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (why) *why = S_ISLNK(st.st_mode) ? "It is a symbolic link" : "It is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (why) *why = "It belongs to another user";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why) *why = "Other users may write to it";
        return false;
    }
    return true;
}

std::string HomeFolder() {
    // An absolute HOME wins; a relative or unset one falls back to the password database, and
    // empty means neither gave a folder.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Makes the folder and its missing parents, each with mode 0700.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    // An existing path that is not a folder fails with errno set to ENOTDIR; the comma expression
    // sets errno and yields false.
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    const std::size_t slash = folder.rfind('/');
    // Parents are made first, recursively; slash > 0 stops at the root, so "/a" makes only "/a".
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST counts as success, so a folder that another process made in between is taken.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string HostName() {
    char name[256] = {};
    // Passing the size less one keeps a terminating zero in the zeroed buffer even when the name
    // is cut short.
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string host = name;
    // A slash would split the host name into further folder levels.
    for (char& c : host)
        if (c == '/') c = '_';
    return host;
}

}   // namespace

std::string UserRuntimeDirectory(std::string* error) {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        xdg && xdg[0] == '/' && IsPrivateFolder(xdg, nullptr))
        return xdg;
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            if (error) *error = "The user has no home folder";
            return {};
        }
        cache = home + "/.cache";
    }
    const std::string folder = cache + "/ovalon/runtime-" + HostName();
    if (!MakeFolders(folder)) {
        if (error) *error = folder + ": " + std::strerror(errno);
        return {};
    }
    std::string why;
    if (!IsPrivateFolder(folder, &why)) {
        if (error) *error = folder + ": " + why;
        return {};
    }
    return folder;
}

TInstanceLock::TInstanceLock(const std::string& mutexName) : Name(mutexName) {
    std::string fileName = mutexName;
    for (char& c : fileName)
        if (c == '/') c = '_';
    std::string error;
    const std::string folder = UserRuntimeDirectory(&error);
    if (folder.empty())
        throw Exception(
            Format("Cannot make a private folder for the lock \"%s\". %s", mutexName.c_str(), error.c_str()));
    Path = folder + "/" + fileName + ".lock";
}

TInstanceLock::~TInstanceLock() {
    Release();
}

bool TInstanceLock::TryAcquire() {
    if (Fd >= 0) return true;
    const int fd =
        ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        throw Exception(
            Format("Cannot open the lock \"%s\" (%s). %s", Name.c_str(), Path.c_str(), std::strerror(errno)));
    // EINTR retries. EWOULDBLOCK means another holder has the lock; the descriptor is closed on
    // that and on every other failure.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        throw Exception(
            Format("Cannot take the lock \"%s\" (%s). %s", Name.c_str(), Path.c_str(), std::strerror(error)));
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
