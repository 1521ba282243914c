#pragma once
// The registry hive file held in memory. Layout (close to a .reg export):
//
//   [Software\Kestrane softwares\Ovalon Studio\Main]
//   "Left"=dword:00000064
//   "Caption"="Ovalon Studio"
//   @="the key's default value"
//
// Key paths and value names match without regard to ASCII case and keep the case they were created with.
// In quoted texts "\\", "\"" and "\xHH" (every byte below 32 and 127) are the escapes; other bytes are kept as
// they are. Lines that are neither keys nor values (comments, hand-edited entries of other kinds) are kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovalon {

struct THiveValue {
    enum Kind { String, DWord, Other };
    Kind Type = Other;
    std::string Name;   // String and DWord
    std::string Text;   // String: the value; Other: the line as it stands
    std::uint32_t Number = 0;
};

struct THiveKey {
    std::string Path;
    std::vector<THiveValue> Values;

    const THiveValue* FindValue(std::string_view name) const;
    THiveValue* FindValue(std::string_view name);
    // Sets the first value of that name (dropping later duplicates), or appends a new one.
    void SetValue(THiveValue value);
    bool RemoveValue(std::string_view name);
};

class THive {
public:
    static THive FromText(std::string_view text);
    std::string ToText() const;

    // Exact key (not its sub-keys); paths must be normalised.
    const THiveKey* FindKey(std::string_view path) const;
    THiveKey* FindKey(std::string_view path);
    // True for the root, a stored key, or a key that has stored sub-keys.
    bool KeyExists(std::string_view path) const;
    THiveKey& AddKey(std::string_view path);
    // Removes the key and all its sub-keys; false when none of them was stored.
    bool DeleteKey(std::string_view path);

    const std::vector<THiveKey>& Keys() const { return KeyList; }

private:
    std::vector<std::string> Preamble;   // lines before the first key
    std::vector<THiveKey> KeyList;
};

// Key path with "\" separators, leading, trailing and repeated separators dropped ("" is the hive root).
// nullopt for a path that cannot be stored (a line break or NUL inside it).
std::optional<std::string> NormalizeKeyPath(std::string_view path);

bool SameNameNoCase(std::string_view a, std::string_view b);

}   // namespace ovalon
