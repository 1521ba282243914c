#include "platform/Registry.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/EndRequest.h"
#include "platform/FileAccess.h"
#include "platform/RegistryHive.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty() || folder == "/" || folder == ".") return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) errno = ENOTDIR;
        return S_ISDIR(info.st_mode);
    }
    if (!MakeFolders(ParentFolder(folder))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file the hive is written to: a symbolic link is followed so that the rename replaces its target.
std::string TargetFile(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string result(real);
        std::free(real);
        return result;
    }
    return path;
}

enum class LoadResult { Loaded, Missing, Failed };

// The largest hive that is read: far above what the programs store, far below what would hurt.
constexpr std::size_t MaxHiveFileSize = 16 * 1024 * 1024;

// With Failed, why (the file's name and the reason) in failure.
LoadResult ReadFile(const std::string& path, std::string& text, std::string* failure = nullptr) {
    try {
        text = ReadRegularFile(path, MaxHiveFileSize);
        return LoadResult::Loaded;
    } catch (const TFileOpenError& error) {
        if (!error.Refused && error.Error == ENOENT) return LoadResult::Missing;
        if (failure) *failure = error.what();
        return LoadResult::Failed;
    }
}

THive LoadHive() {
    std::string text;
    if (ReadFile(RegistryFilePath(), text) != LoadResult::Loaded) return THive();
    return THive::FromText(text);
}

std::string UnableToWrite(const std::string& path, const std::string& reason) {
    return Format("Unable to write to %s. %s", path.c_str(), reason.c_str());
}

// Another program writes the hive in milliseconds; one that holds its lock for longer is stuck or stopped,
// and a write does not wait for it for ever (closing the studio would hang).
constexpr auto LockWait = std::chrono::seconds(3);
constexpr auto LockPoll = std::chrono::milliseconds(10);

// Takes the exclusive lock, waiting at most LockWait for another holder, and no longer once the program
// has been told to end (a termination signal cuts the pause short). Empty, or why the lock was not taken.
std::string TakeLock(int lock, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return UnableToWrite(path, std::strerror(errno));
        if (EndRequested())
            return UnableToWrite(path, "The program is ending while another program holds the file locked");
        if (std::chrono::steady_clock::now() >= deadline)
            return UnableToWrite(path, Format("Another program has held the file locked for %d s",
                                              static_cast<int>(LockWait.count())));
        const timespec pause{0, std::chrono::nanoseconds(LockPoll).count()};
        ::nanosleep(&pause, nullptr);
    }
}

// Read-modify-write of the hive under an exclusive lock, so that programs writing at the same time keep each
// other's changes. 'change' returns false when it changed nothing; then nothing is written.
// Returns empty, or why the hive could not be read or written (its name and the reason).
std::string UpdateHive(const std::function<bool(THive&)>& change) {
    const std::string path = TargetFile(RegistryFilePath());
    if (!MakeFolders(ParentFolder(path))) return UnableToWrite(path, std::strerror(errno));
    const std::string lockPath = path + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (lock < 0) return Format("Cannot open file \"%s\". %s", lockPath.c_str(), std::strerror(errno));
    std::string failure = TakeLock(lock, path);
    if (failure.empty()) {
        std::string text;
        const LoadResult loaded = ReadFile(path, text, &failure);
        // A hive that exists but cannot be read is never overwritten. The written hive keeps the file's
        // permissions (a new one is private to the user).
        if (loaded != LoadResult::Failed) {
            THive hive = loaded == LoadResult::Loaded ? THive::FromText(text) : THive();
            if (change(hive) && !ReplaceFileContents(path, hive.ToText(), 0600))
                failure = UnableToWrite(path, std::strerror(errno));
        }
    }
    ::close(lock);
    return failure;
}

void ThrowSetDataError(const std::string& name, const std::string& reason) {
    throw Exception(Format("Failed to set data for '%s'. %s", name.c_str(), reason.c_str()));
}

}   // namespace

std::string RegistryFilePath() {
    if (const char* file = std::getenv("OVALON_REGISTRY_FILE"); file && *file) return file;
    std::string config;
    // A relative XDG_CONFIG_HOME is invalid and is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "";
        }
        config = std::string(home) + "/.config";
    }
    return config + "/ovalon/registry.ini";
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const auto path = NormalizeKeyPath(key);
    if (!path) return false;
    if (!LoadHive().KeyExists(*path)) {
        if (!canCreate) return false;
        const std::string failure = UpdateHive([&](THive& hive) {
            if (hive.KeyExists(*path)) return false;
            hive.AddKey(*path);
            return true;
        });
        if (!failure.empty()) return false;
    }
    Current = *path;
    return true;
}

void TRegistry::CloseKey() {
    Current.clear();
}

bool TRegistry::KeyExists(const std::string& key) const {
    const auto path = NormalizeKeyPath(key);
    return path && LoadHive().KeyExists(*path);
}

bool TRegistry::DeleteKey(const std::string& key) {
    const auto path = NormalizeKeyPath(key);
    if (!path || path->empty()) return false;   // the hive root cannot be deleted
    bool deleted = false;
    const bool ok = UpdateHive([&](THive& hive) { return deleted = hive.DeleteKey(*path); }).empty();
    return ok && deleted;
}

void TRegistry::ReplaceKey(const std::string& key,
                           const std::vector<std::pair<std::string, std::string>>& strings) {
    TRegistryValues values;
    values.reserve(strings.size());
    for (const auto& [name, text] : strings) values.push_back({name, text});
    ReplaceKeys({{key, std::move(values)}});
}

void TRegistry::ReplaceKeys(const std::vector<std::pair<std::string, TRegistryValues>>& keys) {
    if (keys.empty()) return;
    std::string failed = keys.front().first;
    for (const auto& [key, values] : keys)
        if (!values.empty()) {
            failed = values.front().Name;
            break;
        }
    std::vector<std::string> paths;
    for (const auto& [key, values] : keys) {
        const auto path = NormalizeKeyPath(key);
        if (!path || path->empty())   // the hive root is no key to replace
            ThrowSetDataError(failed, Format("The key path \"%s\" names no key", key.c_str()));
        paths.push_back(*path);
    }
    const std::string failure = UpdateHive([&](THive& hive) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            hive.DeleteKey(paths[k]);
            THiveKey& replaced = hive.AddKey(paths[k]);
            for (const TRegistryValue& value : keys[k].second) {
                THiveValue entry;
                entry.Name = value.Name;
                if (const auto* text = std::get_if<std::string>(&value.Data)) {
                    entry.Type = THiveValue::String;
                    entry.Text = *text;
                } else {
                    entry.Type = THiveValue::DWord;
                    entry.Number = static_cast<std::uint32_t>(std::get<std::int32_t>(value.Data));
                }
                replaced.SetValue(std::move(entry));
            }
        }
        return true;
    });
    if (!failure.empty()) ThrowSetDataError(failed, failure);
}

std::optional<TRegistryValues> TRegistry::ReadKey(const std::string& key) {
    const auto path = NormalizeKeyPath(key);
    if (!path) return std::nullopt;
    const THive hive = LoadHive();
    const THiveKey* found = hive.FindKey(*path);
    if (!found) {
        if (!hive.KeyExists(*path)) return std::nullopt;
        return TRegistryValues();
    }
    TRegistryValues values;
    for (const THiveValue& value : found->Values) {
        if (value.Type == THiveValue::String)
            values.push_back({value.Name, value.Text});
        else if (value.Type == THiveValue::DWord)
            values.push_back({value.Name, static_cast<std::int32_t>(value.Number)});
    }
    return values;
}

bool TRegistry::ValueExists(const std::string& name) const {
    const THive hive = LoadHive();
    const THiveKey* key = hive.FindKey(Current);
    return key && key->FindValue(name);
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
    const THive hive = LoadHive();
    const THiveKey* key = hive.FindKey(Current);
    const THiveValue* value = key ? key->FindValue(name) : nullptr;
    if (!value || value->Type != THiveValue::String) return std::nullopt;
    return value->Text;
}

std::optional<std::int32_t> TRegistry::ReadInteger(const std::string& name) const {
    const THive hive = LoadHive();
    const THiveKey* key = hive.FindKey(Current);
    const THiveValue* value = key ? key->FindValue(name) : nullptr;
    if (!value || value->Type != THiveValue::DWord) return std::nullopt;
    return static_cast<std::int32_t>(value->Number);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    THiveValue entry;
    entry.Type = THiveValue::String;
    entry.Name = name;
    entry.Text = value;
    if (const std::string failure = UpdateHive([&](THive& hive) {
            hive.AddKey(Current).SetValue(entry);
            return true;
        });
        !failure.empty())
        ThrowSetDataError(name, failure);
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    THiveValue entry;
    entry.Type = THiveValue::DWord;
    entry.Name = name;
    entry.Number = static_cast<std::uint32_t>(value);
    if (const std::string failure = UpdateHive([&](THive& hive) {
            hive.AddKey(Current).SetValue(entry);
            return true;
        });
        !failure.empty())
        ThrowSetDataError(name, failure);
}

bool TRegistry::DeleteValue(const std::string& name) {
    bool deleted = false;
    const std::string failure = UpdateHive([&](THive& hive) {
        THiveKey* key = hive.FindKey(Current);
        return deleted = key && key->RemoveValue(name);
    });
    return failure.empty() && deleted;
}

std::vector<std::string> TRegistry::ValueNames() const {
    std::vector<std::string> names;
    const THive hive = LoadHive();
    if (const THiveKey* key = hive.FindKey(Current))
        for (const THiveValue& value : key->Values)
            if (value.Type != THiveValue::Other) names.push_back(value.Name);
    return names;
}

}   // namespace ovalon
