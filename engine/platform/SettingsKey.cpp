/*
 * Builds settings key paths by joining fixed parts with "\"; the first function takes the product
 * name from the running program's version information.
 */
#include "platform/SettingsKey.h"

#include "platform/VersionInfo.h"

namespace ovalon {

std::string SettingsKeyPath(const std::string& productName, const std::string& groupName) {
    return std::string("Software\\") + SettingsMakerWords + "\\" + productName + "\\" + groupName;
}

std::string GetSettingsKeyPath(const std::string& groupName) {
    return SettingsKeyPath(GetProgramProductName(), groupName);
}

}   // namespace ovalon
