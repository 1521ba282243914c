#include "platform/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovalon {

namespace {

std::string FullPath(const std::string& fileName) {
    if (fileName.empty()) return fileName;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(fileName, error);
    return error ? fileName : full.string();
}

// Closes the descriptor on every path out.
struct TDescriptor {
    int Fd = -1;
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
};

[[noreturn]] void ThrowSystem(const std::string& fileName, int error) {
    throw TFileOpenError(fileName, error, std::strerror(error), false);
}

[[noreturn]] void ThrowRefused(const std::string& fileName, int error, const std::string& reason) {
    throw TFileOpenError(fileName, error, reason, true);
}

// The file a name finally designates: a symbolic link is followed to its target (relative targets from the
// link's folder), so that saving through a link replaces the file it points to and keeps the link.
std::string FinalTarget(const std::string& fileName) {
    std::string path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;   // a loop of links: the last name reached is replaced
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes the temporary copies of this file that no save is writing any more. A save holds an exclusive
// lock on its copy from its creation until the rename, so a copy that can be locked was left by a save
// that ended without renaming it (killed, or the machine went down).
void RemoveStaleTemporaries(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + std::string(SaveTemporaryInfix);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix)) continue;
        TDescriptor copy{
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (copy.Fd < 0) continue;
        struct stat st {};
        if (::fstat(copy.Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::flock(copy.Fd, LOCK_EX | LOCK_NB) != 0) continue;   // a save is writing it
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool WriteAllAt(int fd, std::string_view data, off_t offset, std::size_t* written = nullptr) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            if (written) *written = done;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    if (written) *written = done;
    return true;
}

// Reads size bytes from the start of the file; false when fewer can be read.
bool ReadAllAt(int fd, std::string& bytes, std::size_t size) {
    bytes.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes sure the file system holds blocks for the first size bytes of the file, without changing the
// file's size or content, so that writing them cannot fail for want of space.
bool ReserveSpace(int fd, off_t size) {
    if (size == 0) return true;
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
        break;
    }
    // A file system without reservations of its own: the size grows to the new one at once (the old size
    // is put back when the write does not complete).
    const int error = ::posix_fallocate(fd, 0, size);
    if (error == 0 || error == EOPNOTSUPP || error == ENOSYS) return true;   // nothing to reserve with
    errno = error;
    return false;
}

// Overwrites the file's content with data: the space for it reserved first, then written from the
// start, synced, cut to its length and synced again. When the space is not there nothing is overwritten;
// on any later failure the bytes overwritten so far are put back and the old size restored, so the old
// file stays as it was. (Not when the machine goes down meanwhile, nor when only the sync after cutting a
// shorter text fails: the old file's end is gone by then, and the file holds the new text.)
bool WriteInPlace(const std::string& target, std::string_view data) {
    // Read and write, so that the old bytes can be put back; a file that may be written but not read is
    // written without that.
    TDescriptor file{::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    const bool readable = file.Fd >= 0;
    if (!readable && errno == EACCES)
        file.Fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.Fd < 0) return false;
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {   // replaced by something else since it was looked at
        errno = EINVAL;
        return false;
    }
    const off_t oldSize = st.st_size;
    const auto newSize = static_cast<off_t>(data.size());
    // The old bytes that the new text covers; those beyond it stay in the file until the final cut.
    std::string old;
    if (readable && !ReadAllAt(file.Fd, old, static_cast<std::size_t>(std::min(oldSize, newSize))))
        return false;
    const auto restore = [&](std::size_t overwritten, bool reserved) {
        const int error = errno;
        if (readable)
            WriteAllAt(file.Fd, std::string_view(old).substr(0, std::min(overwritten, old.size())), 0);
        // Cut back to the old size, also when it did not change once space was reserved beyond it: that
        // frees the space. (A reservation that failed has not changed the file, which stays untouched.)
        struct stat now {};
        const bool grown = ::fstat(file.Fd, &now) != 0 || now.st_size != oldSize;
        if ((grown || (reserved && newSize > oldSize)) && ::ftruncate(file.Fd, oldSize) != 0) {
            // Nothing more can be done: the failure reported is the first one.
        }
        ::fsync(file.Fd);
        errno = error;
        return false;
    };
    if (!ReserveSpace(file.Fd, newSize)) return restore(0, false);
    std::size_t written = 0;
    if (!WriteAllAt(file.Fd, data, 0, &written)) return restore(written, true);
    if (::fsync(file.Fd) != 0) return restore(data.size(), true);
    if (oldSize > newSize && (::ftruncate(file.Fd, newSize) != 0 || ::fsync(file.Fd) != 0)) {
        struct stat now {};
        if (::fstat(file.Fd, &now) != 0 || now.st_size != oldSize) return false;
        return restore(data.size(), true);
    }
    const int fd = file.Fd;
    file.Fd = -1;
    return ::close(fd) == 0;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}   // namespace

TFileOpenError::TFileOpenError(const std::string& fileName, int error, const std::string& reason,
                               bool refused)
    : Exception(Format("Cannot open file \"%s\". %s", FullPath(fileName).c_str(), reason.c_str())),
      Error(error), Refused(refused), Reason(reason) {}

std::string ReadRegularFile(const std::string& fileName, std::size_t maxBytes, bool denyWriters) {
    if (fileName.empty()) ThrowSystem(fileName, ENOENT);
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer for good.
    TDescriptor file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.Fd < 0) ThrowSystem(fileName, errno);
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0) ThrowSystem(fileName, errno);
    if (S_ISDIR(st.st_mode)) ThrowRefused(fileName, EISDIR, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) ThrowRefused(fileName, EINVAL, "Not a regular file");
    const auto tooLarge = [&] {
        ThrowRefused(fileName, EFBIG, Format("File too large (more than %zu bytes)", maxBytes));
    };
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) tooLarge();
    if (const int flags = ::fcntl(file.Fd, F_GETFL); flags >= 0)
        ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK);
    if (denyWriters) {
        // Writers that lock are refused while the file is read; one that holds the file now is a failure to
        // open. (A file system without locks reads unlocked.)
        while (::flock(file.Fd, LOCK_SH | LOCK_NB) < 0) {
            if (errno == EWOULDBLOCK) ThrowSystem(fileName, errno);
            if (errno != EINTR) break;
        }
    }
    // One buffer of the stated size and a byte more, so that the end is seen without growing it; a file that
    // grows while it is read (or states no size, as some system files do) grows the buffer up to the limit.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes) tooLarge();
            bytes.resize(std::min(std::max<std::size_t>(bytes.size() * 2, 4096), maxBytes + 1));
        }
        const ssize_t n = ::read(file.Fd, bytes.data() + got, bytes.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ThrowSystem(fileName, errno);
        }
    }
    if (got > maxBytes) tooLarge();
    bytes.resize(got);
    return bytes;
}

bool ReplaceFileContents(const std::string& fileName, std::string_view data, mode_t newFileMode) {
    const std::string target = FinalTarget(fileName);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A read-only file is not replaced: renaming over it would need only the folder's permission.
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::access(target.c_str(), W_OK) != 0) return false;
    }
    RemoveStaleTemporaries(target);

    std::string temporary = target + std::string(SaveTemporaryInfix) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder that refuses new files can still hold a file that may be written: it is written in
        // place, without the protection of the copy (as QSaveFile's direct-write fallback does).
        if (exists && (errno == EACCES || errno == EPERM)) return WriteInPlace(target, data);
        return false;
    }
    // Held until the rename: a copy that can be locked is one that no save is writing.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool ok = WriteAll(fd, data);
    int error = errno;
    const mode_t mode = exists ? (st.st_mode & 07777) : (newFileMode & ~CurrentUmask() & 07777);
    if (ok && ::fchmod(fd, mode) != 0) ok = false, error = errno;
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

}   // namespace ovalon
