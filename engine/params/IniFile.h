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
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "params/FlatIndex.h"

namespace ovalon {

// The largest project file that is read (bytes).
inline constexpr std::size_t MaxProfileFileSize = 16 * 1024 * 1024;

// Throws "Unable to write to %s. %s" with the file name and the reason.
[[noreturn]] void ThrowUnableToWrite(const std::string& fileName, const std::string& reason);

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
    // Throws, changing nothing, for a section name, key or value that holds a line break (CR or LF): the
    // profile keeps each on one line.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Calls visit(section, key, value) for every key that KeyNames lists, sections in SectionNames'
    // order and keys in file order, each with the value ReadString gives.
    template <class Visit>
    void ForEachValue(Visit&& visit) const {
        ForEachLine([&](std::string_view section, std::string_view key, std::string_view valueText) {
            visit(section, key, UnquoteValue(valueText));
        });
    }
    // The same keys, each with the line text that holds its value (see UnquoteValue). The texts stay
    // valid as long as this profile or a copy of it.
    template <class Visit>
    void ForEachLine(Visit&& visit) const {
        for (const Section& section : Sections)
            for (std::uint32_t i = Lines[section.Head].Next; i != None && Lines[i].Type != Line::SectionLine;
                 i = Lines[i].Next)
                if (Lines[i].FirstKey)
                    visit(NameOf(section), Lines[i].Name(), Lines[i].Text().substr(Lines[i].ValueAt));
    }

    // The texts that the views ForEachLine gives point into.
    const std::vector<std::shared_ptr<const std::string>>& SharedTexts() const { return Storage; }

    // The line text that holds the value: in double quotes when the bare text would not read back as it.
    static std::string QuoteValue(const std::string& value);
    // The value that a line text holds, as the Windows reader takes it.
    static std::string UnquoteValue(std::string_view text);

    // Replaces the file with the whole profile (ReplaceFileContents: written beside it and renamed over
    // it, a symbolic link followed, permissions kept, a read-only file refused; in place when the folder
    // refuses the copy). Throws "Unable to write to %s. %s" with the system's reason; the old file is then
    // as it was (also one written in place, unless the program is killed meanwhile).
    void SaveToFile(const std::string& fileName) const;

private:
    // Positions and lengths are 32 bits (a profile is read only up to MaxProfileFileSize), so that a line
    // costs 40 bytes and a key of a large profile a small multiple of its text.
    static constexpr std::uint32_t None = UINT32_MAX;
    struct Line {
        const char* Data = nullptr;   // the line without its line break (in Storage)
        std::uint32_t Length = 0;
        std::uint32_t NameAt = 0, NameLength = 0;   // section lines: the name; key lines: the key (trimmed)
        std::uint32_t ValueAt = 0;   // key lines: where the value begins in the text
        std::uint32_t Next = None;   // the following line of the file
        std::uint32_t Section = None;   // key lines of a first occurrence: its index in Sections
        enum Kind : unsigned char { Other, SectionLine, KeyLine } Type = Other;
        bool FirstKey = false;   // key lines: the first of its name in the section's first occurrence
        std::string_view Text() const { return {Data, Length}; }
        std::string_view Name() const { return {Data + NameAt, NameLength}; }
        void SetName(std::string_view name) {
            NameAt = static_cast<std::uint32_t>(name.data() - Data);
            NameLength = static_cast<std::uint32_t>(name.size());
        }
    };
    struct Section {
        std::uint32_t Head = None;   // its section line, which holds its name
        std::uint32_t Last = None;   // its last line that is not blank (Head when none): new keys go after it
    };
    std::string_view NameOf(const Section& section) const { return Lines[section.Head].Name(); }
    static Line ParseLine(std::string_view text);
    std::string_view Store(std::string text);
    std::uint32_t Append(const Line& line);   // links it at the end of the file
    std::uint32_t FindSection(std::string_view section) const;
    std::uint32_t FindKey(std::uint32_t section, std::string_view key) const;

    // The texts the lines point into: the file as read, and each line written since. Shared, so that a
    // copy of the profile points into the same unchanging texts.
    std::vector<std::shared_ptr<const std::string>> Storage;
    std::vector<Line> Lines;   // in the order they were made; Next gives the file's order
    std::uint32_t First = None, Tail = None;
    std::vector<Section> Sections;   // first occurrences, in file order
    TFlatIndex<std::uint32_t> SectionIndex;   // name -> index in Sections
    TFlatIndex<std::uint32_t> KeyIndex;   // (section, key) -> its first line
    void AddSection(std::uint32_t head);
    bool AddKey(std::uint32_t line);
    bool CrLf = false;
};

}   // namespace ovalon
