/*
 * Keeps the ordered parameter list. Rows added by hand own a made TItemParameter at once, while
 * rows read from a file hold only pointers and lengths into the profile's shared texts; Made turns
 * such a row into a parameter when GetItem or Find asks for it. Every change, and every row handed
 * out by GetItem, calls Changed, which marks the section-and-name index stale, and Find rebuilds
 * the index on its next call once the list holds 32 rows or more. Saving writes every row into a
 * TIniFile through WriteRows and then saves that profile, which is either read from the existing
 * file first or started empty.
 */
#include "params/ItemParameters.h"

#include <cstdint>
#include <utility>

#include "params/IniFile.h"
#include "platform/FileAccess.h"
#include "values/Exception.h"

namespace ovalon {

// Indexed by the TParameterType value, so the order must follow the enum:
// ParameterTypeNames[ptFont] is "Font" at index 7.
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
    // With no owner the request is dropped and result keeps its value; the owner's bool return is
    // not passed on.
    if (Owner) Owner->EditParameter(*this, value, result);
}

TItemParameter& TItemParameters::Add(const std::string& name, const std::string& value,
                                     const std::string& category, const std::string& description,
                                     TParameterType type, const std::string& section) {
    return Add(std::make_unique<TItemParameter>(Owner, name, value, category, description, type, section));
}

TItemParameter& TItemParameters::Add(std::unique_ptr<TItemParameter> parameter) {
    Changed();
    Rows.push_back(TRow{std::move(parameter)});
    return *Rows.back().Made;
}

TItemParameter& TItemParameters::Made(std::size_t index) const {
    // Rows is mutable, so a const lookup can make the row in place. A file row gets the owner
    // recorded for its section, its value unquoted as the Windows reader takes it, an empty
    // category and description, and the type ptString.
    TRow& row = Rows[index];
    if (!row.Made) {
        const TFileSection& section = FileSections[row.Section];
        row.Made = std::make_unique<TItemParameter>(
            section.Owner, std::string(NameOf(row)),
            TIniFile::UnquoteValue(std::string_view(row.ValueText, row.ValueTextLength)), std::string(),
            std::string(), ptString, std::string(section.Name));
    }
    return *row.Made;
}

std::string_view TItemParameters::SectionOf(const TRow& row) const {
    // A made row answers from its own Section, which may have been changed through a reference; a
    // row not made yet answers from the section name in the file's text.
    return row.Made ? std::string_view(row.Made->Section) : FileSections[row.Section].Name;
}

void TItemParameters::WriteRows(const std::string& fileName, TIniFile& ini) const {
    // All rows go into the profile before the file is written: a row that cannot be written (a line break
    // in its section, key or value) fails the save with the file as it was.
    try {
        // Each row passes its value, not its line text, so WriteString quotes it afresh. A later
        // row with the same section and key as an earlier one replaces that key's value on the
        // same line.
        for (const TRow& row : Rows)
            ini.WriteString(
                std::string(SectionOf(row)), std::string(NameOf(row)),
                row.Made ? row.Made->Value
                         : TIniFile::UnquoteValue(std::string_view(row.ValueText, row.ValueTextLength)));
    } catch (const Exception& error) {
        // The profile is only in memory at this point, so the file on disk has not been touched.
        ThrowUnableToWrite(fileName, error.what());
    }
}

std::string_view TItemParameters::NameOf(const TRow& row) const {
    return row.Made ? std::string_view(row.Made->Name) : std::string_view(row.Key, row.KeyLength);
}

TItemParameter& TItemParameters::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    Changed();   // the row may be changed through the reference
    return Made(static_cast<std::size_t>(index));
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
    // No row is left to point into the file texts, so they are dropped with the rows.
    FileSections.clear();
    FileTexts.clear();
}

namespace {

// Short lists are searched row by row: making the index would cost more than it saves.
constexpr std::size_t IndexFrom = 32;

// The hash must give equal values for every pair that SameTextAZ matches, or Find would miss rows.
std::size_t KeyHash(std::string_view section, std::string_view name) {
    // The section's length keeps ("ab", "c") apart from ("a", "bc").
    const std::size_t head = FoldHashAZ(section.data(), section.size()) ^ section.size();
    return MixHash(FoldHashAZ(name.data(), name.size(), head));
}

}   // namespace

void TItemParameters::BuildIndex() const {
    Index.Clear();
    Index.Reserve(Rows.size());
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const std::string_view section = SectionOf(Rows[i]), name = NameOf(Rows[i]);
        // Rows go in list order, and the check recognizes an entry that already holds the same
        // pair, so the index keeps the first row that has it.
        Index.Insert(KeyHash(section, name), static_cast<std::uint32_t>(i), [&](std::uint32_t present) {
            return SameTextAZ(SectionOf(Rows[present]), section) && SameTextAZ(NameOf(Rows[present]), name);
        });
    }
    Indexed = true;
}

TItemParameter* TItemParameters::Find(const std::string& section, const std::string& name) const {
    const auto matches = [&](std::size_t row) {
        return SameTextAZ(SectionOf(Rows[row]), section) && SameTextAZ(NameOf(Rows[row]), name);
    };
    // Below 32 rows the list is scanned directly and the index is never built; with 10 rows, Find
    // compares at most 10 pairs.
    if (Rows.size() < IndexFrom) {
        for (std::size_t i = 0; i < Rows.size(); ++i)
            if (matches(i)) return &Made(i);
        return nullptr;
    }
    // Rebuilt only here, so a run of Deletes costs a single rebuild, paid by the next Find.
    if (!Indexed) BuildIndex();
    // matches compares the current texts, so two pairs that share a hash are never taken for each
    // other.
    if (const std::uint32_t* found = Index.Find(KeyHash(section, name), matches)) return &Made(*found);
    return nullptr;
}

void TItemParameters::LoadFromFile(const std::string& fileName) {
    const TIniFile ini(fileName);
    Changed();
    // Copies the shared pointers, not the texts, so the views the rows keep stay valid after ini
    // goes out of scope.
    FileTexts.insert(FileTexts.end(), ini.SharedTexts().begin(), ini.SharedTexts().end());
    std::size_t keys = 0;
    // A first pass counts the keys, so that Rows is reserved once and does not grow while the
    // second pass fills it.
    ini.ForEachLine([&keys](std::string_view, std::string_view, std::string_view) { ++keys; });
    Rows.reserve(Rows.size() + keys);
    ini.ForEachLine([this](std::string_view section, std::string_view key, std::string_view valueText) {
        // The keys of one section arrive together, and a section is recognized by where its name
        // lies in the text rather than by comparing names. A section without keys is never visited
        // and gets no entry.
        if (FileSections.empty() || FileSections.back().Name.data() != section.data())
            FileSections.push_back({section, Owner});
        TRow row;
        row.Key = key.data();
        row.KeyLength = static_cast<std::uint32_t>(key.size());
        row.ValueText = valueText.data();
        row.ValueTextLength = static_cast<std::uint32_t>(valueText.size());
        row.Section = static_cast<std::uint32_t>(FileSections.size() - 1);
        Rows.push_back(std::move(row));
    });
}

void TItemParameters::SaveToFile(const std::string& fileName) const {
    TIniFile ini;
    try {
        // Reading the existing file first keeps its other sections, keys and comment lines. A
        // missing file gives an empty profile, which makes this the same as SaveToNewFile.
        ini = TIniFile(fileName);
    } catch (const TFileOpenError& error) {
        // Not a file that can be updated (a FIFO, a device, a file far too large).
        ThrowUnableToWrite(fileName, error.Reason);
    }
    WriteRows(fileName, ini);
    ini.SaveToFile(fileName);
}

void TItemParameters::SaveToNewFile(const std::string& fileName) const {
    TIniFile ini;
    WriteRows(fileName, ini);
    ini.SaveToFile(fileName);
}

}   // namespace ovalon
