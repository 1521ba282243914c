#include "studio/PropertiesStore.h"

#include "platform/Registry.h"

namespace ovalon {

void TPropertiesStore::AddInteger(const std::string& name, std::function<std::int32_t()> get,
                                  std::function<void(std::int32_t)> set) {
    FProperties.push_back({name, std::move(get), std::move(set), {}, {}});
}

void TPropertiesStore::AddString(const std::string& name, std::function<std::string()> get,
                                 std::function<void(const std::string&)> set) {
    FProperties.push_back({name, {}, {}, std::move(get), std::move(set)});
}

void TPropertiesStore::Restore() {
    TRegistry registry;
    if (StorageName.empty() || !registry.OpenKey(StorageName, false)) return;
    for (const TProperty& property : FProperties) {
        if (property.SetInteger) {
            if (const auto value = registry.ReadInteger(property.Name)) property.SetInteger(*value);
        } else if (const auto value = registry.ReadString(property.Name)) {
            property.SetString(*value);
        }
    }
}

void TPropertiesStore::Store() {
    if (StorageName.empty()) return;
    TRegistry registry;
    registry.DeleteKey(StorageName);
    if (!registry.OpenKey(StorageName, true)) return;
    for (const TProperty& property : FProperties) {
        if (property.GetInteger)
            registry.WriteInteger(property.Name, property.GetInteger());
        else
            registry.WriteString(property.Name, property.GetString());
    }
}

}   // namespace ovalon
