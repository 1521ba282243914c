#pragma once
// The current user's registry hive, kept as one INI file per user. Key paths use "\" as separator
// ("Software\Kestrane softwares\Ovalon Studio\Main", "Control Panel\Desktop", "OvalonSaver").
// The file is $OVALON_REGISTRY_FILE when set, else $XDG_CONFIG_HOME/ovalon/registry.ini (~/.config when unset).
//
// Writes read, change and replace the file under an exclusive lock (<file>.lock). A write waits for
// another program's hold of the lock a few seconds at most, and not at all once the program has been told
// to end (platform/EndRequest.h); it then fails, writing nothing. Failures of writes throw "Failed to set
// data for '%s'. %s": the first value's name (else the key) and the reason, which names the file.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ovalon {

// Path of the hive file, after the environment override.
std::string RegistryFilePath();

// One value of a key, when a whole key is read or written at once: a string or a dword.
struct TRegistryValue {
    std::string Name;
    std::variant<std::string, std::int32_t> Data;
    bool operator==(const TRegistryValue&) const = default;
};
using TRegistryValues = std::vector<TRegistryValue>;

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens a key below the hive root; with canCreate false a missing key is not created and false is returned.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    const std::string& CurrentPath() const { return Current; }

    bool KeyExists(const std::string& key) const;
    // Deletes the key with its values and sub-keys; written at once.
    bool DeleteKey(const std::string& key);
    // Gives the key exactly these string values (name, text), dropping its other values and sub-keys, in one
    // atomic write: readers see the old key or the new one. Creates the key when missing; throws
    // "Failed to set data for '%s'. %s" (the first value's name, else the key) when the hive cannot be written.
    void ReplaceKey(const std::string& key, const std::vector<std::pair<std::string, std::string>>& strings);
    // Gives each key exactly its values, dropping its other values and sub-keys, in one read and one atomic
    // write of the hive, however many keys there are. Throws "Failed to set data for '%s'. %s" (the
    // first value's name, else the first key) when the hive cannot be written.
    static void ReplaceKeys(const std::vector<std::pair<std::string, TRegistryValues>>& keys);
    // The string and dword values of a key in one read of the hive; nullopt when the key does not exist.
    static std::optional<TRegistryValues> ReadKey(const std::string& key);

    // Values of the open key (the hive root when none is open). Reading a missing value, or a value of the other
    // type, gives nullopt; writes are stored atomically at once and throw "Failed to set data for '%s'. %s" when the
    // hive cannot be written. Names match without regard to ASCII case.
    bool ValueExists(const std::string& name) const;
    std::optional<std::string> ReadString(const std::string& name) const;
    std::optional<std::int32_t> ReadInteger(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, std::int32_t value);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> ValueNames() const;

private:
    std::string Current;
};

}   // namespace ovalon
