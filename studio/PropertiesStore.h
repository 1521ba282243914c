#pragma once
// A settings store on the registry: chosen properties of windows and controls, kept as values of one key
// of the current user's hive. Restore reads what the key holds (a missing key or value leaves the property
// as it is); Store deletes the key and writes it anew, so that nothing else survives in it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace ovalon {

class TPropertiesStore {
public:
    // The key path below the hive root, for instance GetSettingsKeyPath("Main").
    std::string StorageName;

    // A property kept as an integer value or as a text value, under the name given (by custom
    // "Component.Property", such as "MainForm.Width").
    void AddInteger(const std::string& name, std::function<std::int32_t()> get,
                    std::function<void(std::int32_t)> set);
    void AddString(const std::string& name, std::function<std::string()> get,
                   std::function<void(const std::string&)> set);

    // One read of the hive.
    void Restore();
    // Throws the registry's "Failed to set data for '%s'. %s" when the hive cannot be written. A store that
    // wrote these very values last writes nothing: the key already holds them and nothing else. Nor does
    // one whose last write of these very values failed: the failure has been reported once.
    void Store();
    // The keys of several stores written anew in one read and one replace of the hive (the studio's
    // settings on the way out), leaving out the stores whose values are already written.
    static void StoreAll(std::initializer_list<TPropertiesStore*> stores);

private:
    TRegistryValues Values() const;

    struct TProperty {
        std::string Name;
        std::function<std::int32_t()> GetInteger;
        std::function<void(std::int32_t)> SetInteger;
        std::function<std::string()> GetString;
        std::function<void(const std::string&)> SetString;
    };
    std::vector<TProperty> FProperties;
    // What this store last wrote, or failed to write, with the key it wrote it to.
    std::optional<std::pair<std::string, TRegistryValues>> FStored;
};

}   // namespace ovalon
