#pragma once
// A Windows-style INI profile held in memory: sections and keys matched without regard to the case of the
// letters a-z, a present key keeps its line when it gets a new value, a new key goes to the end of its
// section and a new section to the end of the file. Lines that are neither sections nor keys (comments,
// blanks) are kept as they stand; of a section that occurs twice only the first occurrence is read and
// written. Sections and keys are indexed, so reading or writing one key costs the same in any profile.
//
// Values are read as the Windows profile reader reads them: the blanks around a value are dropped, and
// then one pair of double or single quotes around the whole value. A value that the reader would change
// so (one that begins or ends with a blank, or begins and ends with the same quote) is therefore written
// inside one pair of double quotes, and every value written reads back as it was. Bytes are kept as they are; values are read whole (no length cut).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "params/FlatIndex.h"

namespace ovalon {

// The largest project file that is read (bytes).
inline constexpr std::size_t MaxProfileFileSize = 16 * 1024 * 1024;

class TIniFile {
public:
    TIniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty profile. Throws TFileOpenError
    // ("Cannot open file \"%s\". %s") for a name that is not a regular file or a file larger than
    // MaxProfileFileSize; a FIFO is refused without waiting for a writer.
    explicit TIniFile(const std::string& fileName);

    static TIniFile FromText(std::string text);
    std::string ToText() const;

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The value of the key's first line in the section's first occurrence; empty when absent.
    std::string ReadString(const std::string& section, const std::string& key) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Calls visit(section, key, value) for every key that KeyNames lists, sections in SectionNames'
    // order and keys in file order, each with the value ReadString gives.
    template <class Visit>
    void ForEachValue(Visit&& visit) const {
        for (const Section& section : Sections)
            for (std::size_t i = Lines[section.Head].Next; i != None && Lines[i].Type != Line::SectionLine;
                 i = Lines[i].Next)
                if (Lines[i].FirstKey)
                    visit(section.Name, Lines[i].Name, UnquoteValue(Lines[i].Text.substr(Lines[i].ValueAt)));
    }

    // The line text that holds the value: in double quotes when the bare text would not read back as it.
    static std::string QuoteValue(const std::string& value);
    // The value that a line text holds, as the Windows reader takes it.
    static std::string UnquoteValue(std::string_view text);

    // Replaces the file with the whole profile (ReplaceFileContents: written beside it and renamed over
    // it, a symbolic link followed, permissions kept, a read-only file refused). Throws "Unable to write
    // to %s"; the old file is then untouched.
    void SaveToFile(const std::string& fileName) const;

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    struct Line {
        std::string_view Text;   // the line without its line break (in Storage)
        std::string_view Name;   // section lines: the name; key lines: the key (trimmed)
        std::size_t ValueAt = 0;   // key lines: where the value begins in Text
        std::size_t Next = None;   // the following line of the file
        enum Kind : unsigned char { Other, SectionLine, KeyLine } Type = Other;
        bool FirstKey = false;   // key lines: the first of its name in the section's first occurrence
        std::size_t Section = None;   // key lines of a first occurrence: its index in Sections
    };
    struct Section {
        std::string_view Name;
        std::size_t Head = None;   // its section line
        std::size_t Last = None;   // its last line that is not blank (Head when none): new keys go after it
    };
    static Line ParseLine(std::string_view text);
    std::string_view Store(std::string text);
    std::size_t Append(Line line);   // links it at the end of the file
    std::size_t FindSection(std::string_view section) const;
    std::size_t FindKey(std::size_t section, std::string_view key) const;

    // The texts the lines point into: the file as read, and each line written since. Shared, so that a
    // copy of the profile points into the same unchanging texts.
    std::vector<std::shared_ptr<const std::string>> Storage;
    std::vector<Line> Lines;   // in the order they were made; Next gives the file's order
    std::size_t First = None, Tail = None;
    std::vector<Section> Sections;   // first occurrences, in file order
    TFlatIndex<std::size_t> SectionIndex;   // name -> index in Sections
    TFlatIndex<std::size_t> KeyIndex;   // (section, key) -> its first line
    void AddSection(std::size_t head);
    bool AddKey(std::size_t line);
    bool CrLf = false;
};

}   // namespace ovalon
