/*
 * Parses the hive's INI-like text into a THive of ordered keys and values and writes it back,
 * keeping unrecognised lines so a round trip preserves them. FromText splits the text into lines
 * and sends lines before the first "[path]" header to the preamble. Each header opens a key, or
 * rejoins one already seen. Each line after it becomes a string or dword value when ParseValueLine
 * accepts it, else an Other entry holding the raw line. ToText writes the preamble and then every
 * key, escaping through AppendQuoted so TakeQuoted reads the text back unchanged. All matching of
 * paths and names goes through SameNameNoCase.
 */
#include "platform/RegistryHive.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace ovalon {

namespace {

// Upper-cases only 'a' to 'z'; every other byte, including bytes above 127, is left as it is, so
// case-blind matching never depends on the locale.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Strips only spaces and tabs; FromText removes trailing carriage returns before calling this.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// True for any depth below parent, not only one level: with parent "A\B", both "A\B\C" and
// "A\B\C\D" qualify, but "A\BC" and "A\B" itself do not. The empty parent is the root, under which
// every non-empty path lies.
bool IsSubKeyOf(std::string_view path, std::string_view parent) {
    if (parent.empty()) return !path.empty();
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           SameNameNoCase(path.substr(0, parent.size()), parent);
}

// Backslash and quote get a backslash, and each byte below 32 and DEL become \xHH in upper-case
// hex, so a tab is written as \x09. Bytes of 128 and above pass unchanged, and the 5-byte buffer
// fits four characters plus the terminator.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 32 || byte == 127) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Gives -1 for any non-hex character, and callers test for that before using the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at the start of 'text' and removes it from there.
std::optional<std::string> TakeQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string result;
    std::size_t at = 1;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            text.remove_prefix(at + 1);
            return result;
        }
        if (c != '\\') {
            result += c;
            ++at;
            continue;
        }
        // A backslash as the last character cannot start a complete escape.
        if (at + 1 >= text.size()) return std::nullopt;
        const char next = text[at + 1];
        if (next == '\\' || next == '"') {
            result += next;
            at += 2;
        } else if (next == 'x' && at + 3 < text.size() && HexDigit(text[at + 2]) >= 0 &&
                   HexDigit(text[at + 3]) >= 0) {
            result += static_cast<char>(HexDigit(text[at + 2]) * 16 + HexDigit(text[at + 3]));
            at += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A value line, or nullopt when the line is something else.
std::optional<THiveValue> ParseValueLine(std::string_view line) {
    THiveValue value;
    // '@' stands for the key's default value, whose Name stays empty; any other value line must
    // start with a quoted name.
    if (!line.empty() && line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto name = TakeQuoted(line);
        if (!name) return std::nullopt;
        value.Name = std::move(*name);
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = TrimBlanks(line.substr(1));
    if (!line.empty() && line.front() == '"') {
        auto text = TakeQuoted(line);
        // Anything but blanks after the closing quote rejects the line, which FromText then keeps
        // as an Other line.
        if (!text || !TrimBlanks(line).empty()) return std::nullopt;
        value.Type = THiveValue::String;
        value.Text = std::move(*text);
        return value;
    }
    constexpr std::string_view dword = "dword:";
    // Takes 1 to 8 hex digits after a prefix matched without regard to case: "dword:64" and
    // "DWORD:00000064" both read as 100. Nine digits are rejected, so the number always fits 32
    // bits.
    if (line.size() <= dword.size() || line.size() > dword.size() + 8 ||
        !SameNameNoCase(line.substr(0, dword.size()), dword))
        return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : line.substr(dword.size())) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    value.Type = THiveValue::DWord;
    value.Number = number;
    return value;
}

}   // namespace

// Lengths must be equal first, then bytes are compared after folding, so bytes that are not ASCII
// letters must match exactly.
bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// Splits on "\", drops empty parts and rejoins the rest with single separators: "\A\\B\" becomes
// "A\B", and "\\" becomes "", the root. The loop runs while at equals the size so that the part
// after the last separator is handled. A part holding NUL, CR or LF makes the whole result
// nullopt.
std::optional<std::string> NormalizeKeyPath(std::string_view path) {
    std::string result;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty()) {
            if (part.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
                return std::nullopt;
            if (!result.empty()) result += '\\';
            result += part;
        }
        at = end + 1;
    }
    return result;
}

// Other lines carry no name and are skipped, so a raw line is never found or changed as a value;
// the first match wins.
const THiveValue* THiveKey::FindValue(std::string_view name) const {
    for (const THiveValue& value : Values)
        if (value.Type != THiveValue::Other && SameNameNoCase(value.Name, name)) return &value;
    return nullptr;
}

// Goes through the const overload so that the search exists only once.
THiveValue* THiveKey::FindValue(std::string_view name) {
    return const_cast<THiveValue*>(static_cast<const THiveKey*>(this)->FindValue(name));
}

// Overwrites the first value of that name in place, keeping its position in the file, then erases
// every later value of the same name. The name is copied first because 'value' is moved from. With
// no match, the value is appended.
void THiveKey::SetValue(THiveValue value) {
    THiveValue* present = FindValue(value.Name);
    if (!present) {
        Values.push_back(std::move(value));
        return;
    }
    const std::string name = value.Name;
    const std::size_t index = static_cast<std::size_t>(present - Values.data());
    Values[index] = std::move(value);
    std::size_t next = index + 1;
    auto duplicate = [&](const THiveValue& v) {
        return v.Type != THiveValue::Other && SameNameNoCase(v.Name, name);
    };
    // The search starts after the replaced element, so the new value itself is never erased.
    Values.erase(std::remove_if(Values.begin() + static_cast<std::ptrdiff_t>(next), Values.end(), duplicate),
                 Values.end());
}

// Removes every value of the name, not only the first, and reports whether any went; Other lines
// are never removed.
bool THiveKey::RemoveValue(std::string_view name) {
    const auto before = Values.size();
    Values.erase(std::remove_if(Values.begin(), Values.end(),
                                [&](const THiveValue& v) {
                                    return v.Type != THiveValue::Other && SameNameNoCase(v.Name, name);
                                }),
                 Values.end());
    return Values.size() != before;
}

THive THive::FromText(std::string_view text) {
    THive hive;
    // Keys and each key's value names by their folded spelling, so that a hive of many keys or of a key
    // with many values reads in one pass (a scan of the list per line made it quadratic).
    const auto folded = [](std::string_view name) {
        std::string out(name);
        for (char& c : out) c = FoldAscii(c);
        return out;
    };
    std::unordered_map<std::string, std::size_t> keyIndex;
    std::vector<std::unordered_set<std::string>> valueNames;
    // 'current' indexes the KeyList entry that later value lines join. It is used only once
    // 'inKey' has been set by the first usable header.
    std::size_t current = 0;
    bool inKey = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // After the last line 'at' passes the end and stops the loop; a final line without "\n" is
        // still read.
        at = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = TrimBlanks(line);
        // Blank lines are dropped, not kept; ToText writes its own blank line before each key.
        if (trimmed.empty()) continue;
        if (trimmed.front() == '[') {
            // The last ']' closes the path, so a path may itself contain ']'; anything after it is
            // ignored.
            const std::size_t close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                // A line can hold no line break, so only a NUL can make the path unusable.
                if (auto path = NormalizeKeyPath(trimmed.substr(1, close - 1))) {
                    // A repeated header in any case rejoins the key first seen: after "[A]", a
                    // later "[a]" adds its values to the same key, and the spelling "A" is kept.
                    const auto [found, added] = keyIndex.try_emplace(folded(*path), hive.KeyList.size());
                    if (added) {
                        hive.KeyList.push_back(THiveKey{*path, {}});
                        valueNames.emplace_back();
                    }
                    current = found->second;
                    inKey = true;
                    continue;
                }
            }
        }
        // A '[' line whose path cannot be used falls through to here and is kept as an Other line,
        // or as preamble.
        if (inKey) {
            THiveKey& key = hive.KeyList[current];
            if (auto value = ParseValueLine(trimmed)) {
                // The first of duplicate values wins, as when reading.
                if (valueNames[current].insert(folded(value->Name)).second) key.Values.push_back(std::move(*value));
                continue;
            }
            // The untrimmed line is stored, so hand-made indentation survives a rewrite.
            THiveValue other;
            other.Text = std::string(line);
            key.Values.push_back(std::move(other));
        } else {
            hive.Preamble.emplace_back(line);
        }
    }
    return hive;
}

// Writes the preamble first, then each key after a blank line, except when nothing has been
// written yet. Values follow in stored order: Other lines verbatim, the default value as '@', and
// other names quoted.
std::string THive::ToText() const {
    std::string out;
    for (const std::string& line : Preamble) {
        out += line;
        out += '\n';
    }
    for (const THiveKey& key : KeyList) {
        if (!out.empty()) out += '\n';
        out += '[';
        out += key.Path;
        out += "]\n";
        for (const THiveValue& value : key.Values) {
            switch (value.Type) {
            case THiveValue::Other:
                out += value.Text;
                break;
            case THiveValue::String:
            case THiveValue::DWord:
                if (value.Name.empty())
                    out += '@';
                else
                    AppendQuoted(out, value.Name);
                out += '=';
                if (value.Type == THiveValue::String) {
                    AppendQuoted(out, value.Text);
                } else {
                    char number[16];
                    // Writes eight lower-case hex digits, so 100 becomes "dword:00000064"; 16
                    // bytes hold those 14 characters and the terminator.
                    std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(value.Number));
                    out += number;
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

// A linear scan in which the first stored key of that exact path wins; a parent or a sub-key never
// matches.
const THiveKey* THive::FindKey(std::string_view path) const {
    for (const THiveKey& key : KeyList)
        if (SameNameNoCase(key.Path, path)) return &key;
    return nullptr;
}

THiveKey* THive::FindKey(std::string_view path) {
    return const_cast<THiveKey*>(static_cast<const THive*>(this)->FindKey(path));
}

// The root always exists. Otherwise an ancestor of a stored key counts too: "A" exists when only
// "A\B" is stored.
bool THive::KeyExists(std::string_view path) const {
    if (path.empty()) return true;
    return std::any_of(KeyList.begin(), KeyList.end(), [&](const THiveKey& key) {
        return SameNameNoCase(key.Path, path) || IsSubKeyOf(key.Path, path);
    });
}

// Returns the stored key when one matches regardless of case, so the first spelling stays; a new
// key goes at the end. The returned reference can go stale after a later AddKey, because KeyList
// may reallocate.
THiveKey& THive::AddKey(std::string_view path) {
    if (THiveKey* present = FindKey(path)) return *present;
    THiveKey key;
    key.Path = std::string(path);
    KeyList.push_back(std::move(key));
    return KeyList.back();
}

// One pass removes the key and every key below it, keeping the order of the rest. The empty path
// removes every stored key, since all of them lie under the root.
bool THive::DeleteKey(std::string_view path) {
    const auto before = KeyList.size();
    KeyList.erase(std::remove_if(KeyList.begin(), KeyList.end(),
                                 [&](const THiveKey& key) {
                                     return SameNameNoCase(key.Path, path) || IsSubKeyOf(key.Path, path);
                                 }),
                  KeyList.end());
    return KeyList.size() != before;
}

}   // namespace ovalon
