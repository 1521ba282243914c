#pragma once
// A Windows-style INI profile held in memory: sections and keys matched without regard to case, a present key
// keeps its line when it gets a new value, a new key goes to the end of its section and a new section to the end
// of the file. Values are read whole (no length cut) and bytes are kept as they are. Lines that are neither
// sections nor keys (comments, blanks) are kept as they stand.
#include <string>
#include <vector>

namespace ovalon {

class TIniFile {
public:
    TIniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty profile.
    explicit TIniFile(const std::string& fileName);

    static TIniFile FromText(const std::string& text);
    std::string ToText() const;

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The value of the key's first line in the section's first occurrence; empty when absent.
    std::string ReadString(const std::string& section, const std::string& key) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Writes the whole profile to a temporary file beside the file, then renames it over the file, keeping
    // its permissions; a symbolic link is followed and the file it points to replaced. Throws "Unable to
    // write to %s"; the old file is then untouched.
    void SaveToFile(const std::string& fileName) const;

private:
    struct Line {
        std::string Text;   // the line as read or written, without its line break
        std::string Section;   // for section lines: the name
        std::string Key;   // for key lines: the name (trimmed)
        std::size_t ValueAt = 0;
        enum Kind { Other, SectionLine, KeyLine } Type = Other;
    };
    static Line ParseLine(const std::string& text);
    // Index of the first section line with this name, or npos.
    std::size_t FindSection(const std::string& section) const;
    // End of the section that starts at line index 'at' (index of the next section line, or the line count).
    std::size_t SectionEnd(std::size_t at) const;
    std::size_t FindKey(std::size_t section, const std::string& key) const;

    std::vector<Line> Lines;
    bool CrLf = false;
};

}   // namespace ovalon
