#pragma once
// The flat list of parameters in which a project travels between its file, the property grid and its objects.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "params/FlatIndex.h"
#include "values/Text.h"

namespace ovalon {

enum TParameterType : std::uint8_t {
    ptString = 0,
    ptNumber,
    ptFloat,
    ptBoolean,
    ptDirection,
    ptPosition,
    ptSize,
    ptFont,
    ptFilePath,
    ptColor
};
extern const std::array<const char*, 10> ParameterTypeNames;

class TItemParameter;
class TIniFile;

// What a parameter's owner (the project) offers to it: the value-edit request. Keeps params/ free of
// project headers; the project implements it and raises its OnEditParameter event from it.
class IParameterOwner {
public:
    virtual ~IParameterOwner() = default;
    // Returns false when no edit handler is assigned (the result then stays as it was).
    virtual bool EditParameter(TItemParameter& parameter, const std::string& value, std::string& result) = 0;
};

class TItemParameter {
public:
    TItemParameter(IParameterOwner* owner, std::string name, std::string value, std::string category,
                   std::string description, TParameterType type, std::string section);

    // Asks the owner to edit AValue; the edited text goes into result, which otherwise keeps its value.
    void Edit(const std::string& value, std::string& result);

    IParameterOwner* Owner = nullptr;
    std::string Name;
    std::string Value;
    std::string Section;
    std::string Category;
    std::string Description;
    TParameterType ParameterType = ptString;
};

// An ordered list of parameters; owns its rows.
//
// Find goes through an index of the rows' sections and names that is made again at the first Find after
// the list changed: after Add, Delete, Exchange or Clear, and after GetItem or operator[] handed out a row
// that may have been changed (renaming rows for a renamed item, say). A row whose section or name is
// changed through a reference kept from before the last Find is seen once one of those calls is made.
class TItemParameters {
public:
    explicit TItemParameters(IParameterOwner* owner = nullptr) : Owner(owner) {}
    TItemParameters(TItemParameters&&) noexcept = default;
    TItemParameters& operator=(TItemParameters&&) noexcept = default;

    // Appends a row made from the arguments (the argument order of TItemParameter) and returns it.
    TItemParameter& Add(const std::string& name, const std::string& value, const std::string& category,
                        const std::string& description, TParameterType type, const std::string& section);
    TItemParameter& Add(std::unique_ptr<TItemParameter> parameter);

    int Count() const { return static_cast<int>(Rows.size()); }
    // Throws "List index out of bounds (%d)" outside the list.
    TItemParameter& GetItem(int index) const;
    TItemParameter& operator[](int index) const { return GetItem(index); }
    void Exchange(int a, int b);
    void Delete(int index);
    void Clear();

    // The first row whose section and name match, folding only the letters a-z; nullptr when none.
    TItemParameter* Find(const std::string& section, const std::string& name) const;

    // Appends one row per key of the file, sections and keys in file order. A missing or unreadable file
    // adds nothing; a name that is not a regular file, or a file above MaxProfileFileSize, throws
    // "Cannot open file \"%s\". %s".
    void LoadFromFile(const std::string& fileName);
    // Writes every row into the file, in list order, updating it in place. Throws "Unable to write to
    // %s. %s" with the reason, leaving the file as it was, also for a row whose section, key or value holds
    // a line break.
    void SaveToFile(const std::string& fileName) const;
    // Replaces the file with one that holds these rows and nothing else (no earlier section or key
    // survives); written whole before it takes the file's place, so a failure leaves the old file as it
    // was. Throws "Unable to write to %s. %s" with the reason (a line break in a row's section, key or value
    // is one).
    void SaveToNewFile(const std::string& fileName) const;

    IParameterOwner* Owner = nullptr;

private:
    // A row read from a file is made only when it is asked for (GetItem, or found by Find); until then
    // it is where its section, key and value text lie in the file's text, so that a large file costs a
    // small multiple of its size.
    struct TFileSection {
        std::string_view Name;
        IParameterOwner* Owner = nullptr;   // the list's owner when the file was read
    };
    struct TRow {
        std::unique_ptr<TItemParameter> Made;   // null: not made yet
        const char* Key = nullptr;
        const char* ValueText = nullptr;   // the value as the line holds it (TIniFile::UnquoteValue)
        std::uint32_t KeyLength = 0, ValueTextLength = 0;
        std::uint32_t Section = 0;   // in FileSections
    };
    void Changed() const { Indexed = false; }
    void BuildIndex() const;
    std::string_view SectionOf(const TRow& row) const;
    std::string_view NameOf(const TRow& row) const;
    TItemParameter& Made(std::size_t index) const;
    void WriteRows(const std::string& fileName, TIniFile& ini) const;

    mutable std::vector<TRow> Rows;
    std::vector<TFileSection> FileSections;
    std::vector<std::shared_ptr<const std::string>> FileTexts;   // what the rows not made yet point into
    // (section, name) -> the first row that has them, by its place in Rows. It holds no copies of the
    // names; any change to the rows clears Indexed.
    mutable TFlatIndex<std::uint32_t> Index;
    mutable bool Indexed = false;
};

}   // namespace ovalon
