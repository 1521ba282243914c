#include "studio/PropertiesStore.h"

#include <variant>

#include "platform/RegistryHive.h"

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
    if (StorageName.empty()) return;
    const std::optional<TRegistryValues> stored = TRegistry::ReadKey(StorageName);
    if (!stored) return;
    for (const TProperty& property : FProperties) {
        // Names match without regard to ASCII case, the first of a name counting, as the registry reads them.
        const TRegistryValue* value = nullptr;
        for (const TRegistryValue& candidate : *stored)
            if (SameNameNoCase(candidate.Name, property.Name)) {
                value = &candidate;
                break;
            }
        if (!value) continue;
        if (property.SetInteger) {
            if (const auto* number = std::get_if<std::int32_t>(&value->Data)) property.SetInteger(*number);
        } else if (const auto* text = std::get_if<std::string>(&value->Data)) {
            property.SetString(*text);
        }
    }
}

TRegistryValues TPropertiesStore::Values() const {
    TRegistryValues values;
    values.reserve(FProperties.size());
    for (const TProperty& property : FProperties) {
        if (property.GetInteger)
            values.push_back({property.Name, property.GetInteger()});
        else
            values.push_back({property.Name, property.GetString()});
    }
    return values;
}

void TPropertiesStore::Store() {
    StoreAll({this});
}

void TPropertiesStore::StoreAll(std::initializer_list<TPropertiesStore*> stores) {
    std::vector<std::pair<std::string, TRegistryValues>> keys;
    std::vector<TPropertiesStore*> written;
    for (TPropertiesStore* store : stores) {
        if (!store || store->StorageName.empty()) continue;
        std::pair<std::string, TRegistryValues> key{store->StorageName, store->Values()};
        if (store->FStored == key) continue;
        keys.push_back(std::move(key));
        written.push_back(store);
    }
    if (keys.empty()) return;
    // Also when the write fails: the same values are not tried again (on the way out each window's own
    // store would otherwise meet the same failure, and wait again for a lock that another program keeps).
    const auto noteTried = [&] {
        for (std::size_t i = 0; i < written.size(); ++i) written[i]->FStored = std::move(keys[i]);
    };
    try {
        TRegistry::ReplaceKeys(keys);
    } catch (...) {
        noteTried();
        throw;
    }
    noteTried();
}

}   // namespace ovalon
