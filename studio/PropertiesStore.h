#pragma once
// A settings store on the registry: chosen properties of windows and controls, kept as values of one key
// of the current user's hive. Restore reads what the key holds (a missing key or value leaves the property
// as it is); Store deletes the key and writes it anew, so that nothing else survives in it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

    void Restore();
    // Throws the registry's "Failed to set data for '%s'" when the hive cannot be written.
    void Store();

private:
    struct TProperty {
        std::string Name;
        std::function<std::int32_t()> GetInteger;
        std::function<void(std::int32_t)> SetInteger;
        std::function<std::string()> GetString;
        std::function<void(const std::string&)> SetString;
    };
    std::vector<TProperty> FProperties;
};

}   // namespace ovalon
