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
    Rows.push_back(std::move(parameter));
    return *Rows.back();
}

TItemParameter& TItemParameters::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return *Rows[static_cast<std::size_t>(index)];
}

void TItemParameters::Exchange(int a, int b) {
    if (a < 0 || a >= Count()) ThrowListIndexError(a);
    if (b < 0 || b >= Count()) ThrowListIndexError(b);
    std::swap(Rows[static_cast<std::size_t>(a)], Rows[static_cast<std::size_t>(b)]);
}

void TItemParameters::Delete(int index) {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    Rows.erase(Rows.begin() + index);
}

TItemParameter* TItemParameters::Find(const std::string& section, const std::string& name) const {
    for (const auto& row : Rows)
        if (SameTextAZ(row->Section, section) && SameTextAZ(row->Name, name)) return row.get();
    return nullptr;
}

void TItemParameters::LoadFromFile(const std::string& fileName) {
    const TIniFile ini(fileName);
    for (const std::string& section : ini.SectionNames())
        for (const std::string& key : ini.KeyNames(section))
            Add(key, ini.ReadString(section, key), "", "", ptString, section);
}

void TItemParameters::SaveToFile(const std::string& fileName) const {
    TIniFile ini(fileName);
    for (const auto& row : Rows) ini.WriteString(row->Section, row->Name, row->Value);
    ini.SaveToFile(fileName);
}

void TItemParameters::SaveToNewFile(const std::string& fileName) const {
    TIniFile ini;
    for (const auto& row : Rows) ini.WriteString(row->Section, row->Name, row->Value);
    ini.SaveToFile(fileName);
}

}   // namespace ovalon
