#pragma once
// A fresh folder under the system's temporary folder for one test, removed with all it holds when the object goes.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace ovalon::testing {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ovalon-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
        Path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (std::filesystem::path(Path) / name).string(); }

    std::string Path;
};

}   // namespace ovalon::testing
