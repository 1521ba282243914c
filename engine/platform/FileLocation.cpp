/*
 * Chooses which path a project-named file is opened from, testing each candidate with stat, which
 * follows symbolic links.
 */
#include "platform/FileLocation.h"

#include <sys/stat.h>

namespace ovalon {

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}   // namespace

std::string ResolveProjectFileName(const std::string& name, const std::string& projectFolder) {
    if (name.empty() || name.front() == '/' || Exists(name) || projectFolder.empty()) return name;
    std::string inFolder = projectFolder;
    // The separator is added only when missing: "proj" and "proj/" with "a.png" both give
    // "proj/a.png".
    if (inFolder.back() != '/') inFolder += '/';
    inFolder += name;
    return Exists(inFolder) ? inFolder : name;
}

}   // namespace ovalon
