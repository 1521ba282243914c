// The single-instance lock's folder: the runtime folder when there is one, else a private folder under the
// cache folder; a shared /tmp entry made by someone else never decides it, and a lock that cannot be had
// is an error to show, not a silent end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/InstanceLock.h"
#include "support/TempDir.h"
#include "values/Exception.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
            if (const char* value = std::getenv(name)) Saved.emplace_back(name, value);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", Home.Path.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
    }
    void TearDown() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) ::unsetenv(name);
        for (const auto& [name, value] : Saved) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ovalon::testing::TempDir Home{"ovalon-home"};
    std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(InstanceLockTest, WithoutARuntimeFolderTheLockLivesInAPrivateCacheFolder) {
    // Another local user's /tmp/ovalon-<uid> (open to all) is what ended the saver before; it is not used.
    const std::string foreign = "/tmp/ovalon-" + std::to_string(::getuid());
    const bool made = ::mkdir(foreign.c_str(), 0777) == 0;
    if (made) ::chmod(foreign.c_str(), 0777);

    TInstanceLock a("GLScene::ScreenSaver"), b("GLScene::ScreenSaver");
    const std::string folder = fs::path(a.FilePath()).parent_path();
    EXPECT_EQ(folder.rfind(Home.Path + "/.cache/ovalon/runtime-", 0), 0u) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
    EXPECT_TRUE(a.TryAcquire());
    EXPECT_FALSE(b.TryAcquire());
    a.Release();
    EXPECT_TRUE(b.TryAcquire());
    if (made) ::rmdir(foreign.c_str());

    // XDG_CACHE_HOME moves it; a relative one is ignored.
    ovalon::testing::TempDir cache{"ovalon-cache"};
    ::setenv("XDG_CACHE_HOME", cache.Path.c_str(), 1);
    EXPECT_EQ(UserRuntimeDirectory().rfind(cache.Path + "/ovalon/runtime-", 0), 0u);
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    EXPECT_EQ(UserRuntimeDirectory().rfind(Home.Path + "/.cache/", 0), 0u);
}

TEST_F(InstanceLockTest, ARuntimeFolderThatIsNotPrivateIsPassedOver) {
    ovalon::testing::TempDir runtime{"ovalon-run"};
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    EXPECT_EQ(UserRuntimeDirectory(), runtime.Path);
    ::chmod(runtime.Path.c_str(), 0777);
    EXPECT_EQ(UserRuntimeDirectory().rfind(Home.Path + "/.cache/ovalon/runtime-", 0), 0u);
}

TEST_F(InstanceLockTest, NoPrivateFolderIsAnErrorToShow) {
    const auto expectRefused = [](const std::string& reason) {
        try {
            TInstanceLock lock("GLScene::ScreenSaver");
            ADD_FAILURE() << "no failure for " << reason;
        } catch (const Exception& e) {
            const std::string message = e.what();
            EXPECT_EQ(
                message.rfind("Cannot make a private folder for the lock \"GLScene::ScreenSaver\". ", 0), 0u)
                << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    };
    // The cache folder is a plain file; then the lock folder is open to others; then it is a link.
    const std::string cache = Home.Path + "/cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    {
        std::FILE* f = std::fopen(cache.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    expectRefused("Not a directory");
    fs::remove(cache);
    const std::string folder = UserRuntimeDirectory();
    ASSERT_FALSE(folder.empty());
    ::chmod(folder.c_str(), 0777);
    expectRefused("Other users may write to it");
    fs::remove(folder);
    fs::create_directory_symlink(Home.Path, folder);
    expectRefused("It is a symbolic link");
}

}   // namespace
