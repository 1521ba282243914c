#pragma once
// The registry key under which a program keeps the settings of one of its groups.
#include <string>

namespace ovalon {

inline constexpr const char* SettingsMakerWords = "Kestrane softwares";

// "Software\<maker words>\<product name>\<group>", each part inserted as it is: a "\" inside a part adds a key
// level and an empty product name leaves two "\" in a row.
std::string GetSettingsKeyPath(const std::string& groupName);
// The same for a given product name.
std::string SettingsKeyPath(const std::string& productName, const std::string& groupName);

}   // namespace ovalon
