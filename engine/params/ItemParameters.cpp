#include "params/ItemParameters.h"

#include <utility>

#include "params/IniFile.h"
#include "values/Exception.h"

namespace ovalon {

const std::array<const char*, 10> ParameterTypeNames = {"String",
                                                        "Number",
                                                        "Float",
                                                        "Boolean",
                                                        "3D direction coordinates",
                                                        "3D position coordinates",
                                                        "3D size coordinates",
                                                        "Font",
                                                        "FilePath",
                                                        "Color"};

TItemParameter::TItemParameter(IParameterOwner* owner, std::string name, std::string value,
                               std::string category, std::string description, TParameterType type,
                               std::string section)
    : Owner(owner), Name(std::move(name)), Value(std::move(value)), Section(std::move(section)),
      Category(std::move(category)), Description(std::move(description)), ParameterType(type) {}

void TItemParameter::Edit(const std::string& value, std::string& result) {
    if (Owner) Owner->EditParameter(*this, value, result);
}

TItemParameter& TItemParameters::Add(const std::string& name, const std::string& value,
                                     const std::string& category, const std::string& description,
                                     TParameterType type, const std::string& section) {
    return Add(std::make_unique<TItemParameter>(Owner, name, value, category, description, type, section));
}

TItemParameter& TItemParameters::Add(std::unique_ptr<TItemParameter> parameter) {
    Changed();
    Rows.push_back(std::move(parameter));
    return *Rows.back();
}

TItemParameter& TItemParameters::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    Changed();   // the row may be changed through the reference
    return *Rows[static_cast<std::size_t>(index)];
}

void TItemParameters::Exchange(int a, int b) {
    if (a < 0 || a >= Count()) ThrowListIndexError(a);
    if (b < 0 || b >= Count()) ThrowListIndexError(b);
    Changed();
    std::swap(Rows[static_cast<std::size_t>(a)], Rows[static_cast<std::size_t>(b)]);
}

void TItemParameters::Delete(int index) {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    Changed();
    Rows.erase(Rows.begin() + index);
}

void TItemParameters::Clear() {
    Changed();
    Rows.clear();
}

namespace {

// Short lists are searched row by row: making the index would cost more than it saves.
constexpr std::size_t IndexFrom = 32;

std::size_t KeyHash(std::string_view section, std::string_view name) {
    // The section's length keeps ("ab", "c") apart from ("a", "bc").
    const std::size_t head = FoldHashAZ(section.data(), section.size()) ^ section.size();
    return MixHash(FoldHashAZ(name.data(), name.size(), head));
}

}   // namespace

void TItemParameters::BuildIndex() const {
    Index.Clear();
    Index.Reserve(Rows.size());
    for (const auto& row : Rows) {
        const TItemParameter* added = row.get();
        Index.Insert(KeyHash(row->Section, row->Name), row.get(), [added](const TItemParameter* present) {
            return SameTextAZ(present->Section, added->Section) && SameTextAZ(present->Name, added->Name);
        });
    }
    Indexed = true;
}

TItemParameter* TItemParameters::Find(const std::string& section, const std::string& name) const {
    const auto matches = [&](const TItemParameter* row) {
        return SameTextAZ(row->Section, section) && SameTextAZ(row->Name, name);
    };
    if (Rows.size() < IndexFrom) {
        for (const auto& row : Rows)
            if (matches(row.get())) return row.get();
        return nullptr;
    }
    if (!Indexed) BuildIndex();
    const std::size_t hash = KeyHash(section, name);
    if (TItemParameter* const* found = Index.Find(hash, matches)) return *found;
    return nullptr;
}

void TItemParameters::LoadFromFile(const std::string& fileName) {
    const TIniFile ini(fileName);
    ini.ForEachValue([this](std::string_view section, std::string_view key, std::string value) {
        Add(std::make_unique<TItemParameter>(Owner, std::string(key), std::move(value), std::string(),
                                             std::string(), ptString, std::string(section)));
    });
}

void TItemParameters::SaveToFile(const std::string& fileName) const {
    TIniFile ini;
    try {
        ini = TIniFile(fileName);
    } catch (const Exception&) {
        // Not a file that can be updated (a FIFO, a device, a file far too large).
        throw Exception(Format("Unable to write to %s", fileName.c_str()));
    }
    for (const auto& row : Rows) ini.WriteString(row->Section, row->Name, row->Value);
    ini.SaveToFile(fileName);
}

void TItemParameters::SaveToNewFile(const std::string& fileName) const {
    TIniFile ini;
    for (const auto& row : Rows) ini.WriteString(row->Section, row->Name, row->Value);
    ini.SaveToFile(fileName);
}

}   // namespace ovalon
