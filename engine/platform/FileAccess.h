#pragma once
// Reading and replacing whole files that come from outside: a name that designates a FIFO, a device or a
// directory is refused without blocking, sizes are bounded before anything is read, and a file is replaced
// by renaming a finished temporary copy over it.
#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "values/Exception.h"

namespace ovalon {

// "Cannot open file \"%s\". %s" with the full path and the reason.
class TFileOpenError : public Exception {
public:
    TFileOpenError(const std::string& fileName, int error, const std::string& reason, bool refused);
    // The system's error number; 0 when the file was refused (not a regular file, too large, locked).
    int Error = 0;
    // True when the file exists and could be opened but is not one that may be read whole.
    bool Refused = false;
    // Why it could not be read: the system's reason, or the refusal's.
    std::string Reason;
};

// Reads all of a regular file. The name is opened without blocking and without becoming a controlling
// terminal; anything but a regular file, and a file of more than maxBytes (also one that grows past it
// while being read), is refused. With denyWriters the file is share-locked for the read, and a file
// that a writer holds locked counts as one that cannot be opened. Throws TFileOpenError.
std::string ReadRegularFile(const std::string& fileName, std::size_t maxBytes, bool denyWriters = false);

// The name pattern of the temporary copies that ReplaceFileContents writes beside a file: the file's name,
// this infix, six random characters.
inline constexpr std::string_view SaveTemporaryInfix = ".ovalon-save-";

// Writes data as the whole new content of the file that fileName designates (a symbolic link is followed
// and its target replaced, the link stays): a temporary copy is written, synced and renamed over the
// file, so a failure or a kill leaves the old file whole. The file keeps its permissions; a new file gets
// newFileMode less the umask. A file that exists and may not be written (no write permission, read-only
// attribute), or that is not a regular file, is left alone and the call fails. A file that may be written
// in a folder that refuses the temporary copy is written in place instead: the space for the new text is
// reserved before any old byte is overwritten and the old bytes are put back on a failure, so that only a
// kill or a crash can leave it part written. Temporary copies of this file that earlier saves left behind (a
// save that was killed) are removed first. Returns false with errno set on failure.
bool ReplaceFileContents(const std::string& fileName, std::string_view data, mode_t newFileMode);

}   // namespace ovalon
