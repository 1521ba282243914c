/*
 * Reads, edits and writes an INI profile while keeping its text. Every source line becomes a Line
 * pointing into a kept string, and the lines are chained by Next from First to Tail in output
 * order. Sections and keys are looked up with a-z folded, through two hash indexes that store
 * section or line numbers. The first of repeated sections and keys wins; lines of a repeated
 * section, and lines before any section, stay in the text but are never found. WriteString
 * rewrites a key's line in place or links a new line after its section's last non-blank line, and
 * ToText walks the chain to rebuild the file.
 */
#include "params/IniFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileAccess.h"
#include "values/Exception.h"
#include "values/Text.h"

namespace ovalon {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Only spaces and tabs are trimmed; other whitespace stays part of a name or value.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}   // namespace

namespace {

// a-z is folded before hashing, so "Main" and "MAIN" reach the same slot, as the folding
// comparison in FindSection requires.
std::size_t SectionHash(std::string_view name) {
    return MixHash(FoldHashAZ(name.data(), name.size()));
}

// The section number seeds the hash, so one key name in different sections spreads over different
// slots of the shared key index.
std::size_t KeyHash(std::uint32_t section, std::string_view key) {
    return MixHash(
        FoldHashAZ(key.data(), key.size(), 1469598103934665603ull + section * 0x9E3779B97F4A7C15ull));
}

}   // namespace

// The predicate never matches, so the insert always adds; callers must rule out an existing name
// with FindSection first. A new section's header is also its last line until other lines follow
// it.
void TIniFile::AddSection(std::uint32_t head) {
    const auto at = static_cast<std::uint32_t>(Sections.size());
    Sections.push_back({head, head});
    SectionIndex.Insert(SectionHash(Lines[head].Name()), at, [](std::uint32_t) { return false; });
}

// Returns false when the section already indexes a key of this name; that earlier line stays the
// one found, and callers store the result as FirstKey.
bool TIniFile::AddKey(std::uint32_t line) {
    const Line& added = Lines[line];
    return KeyIndex.Insert(KeyHash(added.Section, added.Name()), line, [&](std::uint32_t present) {
        return Lines[present].Section == added.Section && SameTextAZ(Lines[present].Name(), added.Name());
    });
}

std::string TIniFile::QuoteValue(const std::string& value) {
    // Quoted exactly when the reader would change the bare text: blanks at either end, or one quote
    // character at both ends.
    if (value.empty()) return value;
    const char first = value.front(), last = value.back();
    // E.g. a value with a leading blank, or 'x' with its single quotes, is wrapped in double
    // quotes; a lone quote character stays bare, since the reader strips quotes only from two or
    // more characters.
    if (IsBlank(first) || IsBlank(last) || (value.size() >= 2 && IsQuote(first) && last == first))
        return '"' + value + '"';
    return value;
}

// Undoes QuoteValue: blanks are trimmed, then one pair of matching single or double quotes is
// removed, so blanks inside the quotes survive.
std::string TIniFile::UnquoteValue(std::string_view text) {
    text = Trim(text);
    if (text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front()) {
        text.remove_prefix(1);
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Lines that are blank, start with ';' after blanks, or hold neither a section header nor '='
// become neither section nor key lines and are only carried through to the output.
TIniFile::Line TIniFile::ParseLine(std::string_view text) {
    Line line;
    line.Data = text.data();
    line.Length = static_cast<std::uint32_t>(text.size());
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] == ';') return line;
    if (trimmed[0] == '[') {
        // A section line as the writer makes it: the name is everything between the brackets, blanks and "]"
        // included, so that any item name (which becomes a section name) reads back as it was written.
        if (trimmed.size() >= 2 && trimmed.back() == ']') {
            line.Type = Line::SectionLine;
            line.SetName(trimmed.substr(1, trimmed.size() - 2));
            return line;
        }
        // Anything else after the name (a hand-written comment, say) ends the name at its first "]".
        const std::size_t close = trimmed.find(']');
        // E.g. "[Main] ; note" names Main, while a '[' line with no ']' is an ordinary line.
        if (close != std::string_view::npos) {
            line.Type = Line::SectionLine;
            line.SetName(Trim(trimmed.substr(1, close - 1)));
        }
        return line;
    }
    // The '=' is found in the untrimmed text, so ValueAt is an offset into the whole line; a line
    // like "=x" has an empty name and is not a key.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return line;
    const std::string_view name = Trim(text.substr(0, equals));
    if (name.empty()) return line;
    line.SetName(name);
    line.Type = Line::KeyLine;
    line.ValueAt = static_cast<std::uint32_t>(equals + 1);
    return line;
}

// Each text lives in its own shared string whose characters never move, so returned views and Line
// pointers stay valid as Storage grows.
std::string_view TIniFile::Store(std::string text) {
    // Lines and positions in them are 32 bits.
    if (text.size() >= None) throw Exception("The text is too long for a profile");
    Storage.push_back(std::make_shared<const std::string>(std::move(text)));
    return *Storage.back();
}

std::uint32_t TIniFile::Append(const Line& line) {
    const auto at = static_cast<std::uint32_t>(Lines.size());
    Lines.push_back(line);
    if (Tail == None)
        First = at;
    else
        Lines[Tail].Next = at;
    Tail = at;
    return at;
}

// A missing or unreadable file gives an empty profile; only an error marked Refused reaches the
// caller.
TIniFile::TIniFile(const std::string& fileName) {
    std::string text;
    try {
        text = ReadRegularFile(fileName, MaxProfileFileSize);
    } catch (const TFileOpenError& error) {
        if (error.Refused) throw;
        return;   // missing or unreadable: no sections
    }
    *this = FromText(std::move(text));
}

TIniFile TIniFile::FromText(std::string source) {
    TIniFile ini;
    const std::string_view text = ini.Store(std::move(source));
    // A leading UTF-8 byte order mark is skipped; it belongs to no line, so ToText does not write
    // it back.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t n = text.size();
    // The lines (CR LF counted once), and at most how many of them are sections and keys, so that the
    // list and the indexes are made once, not grown.
    std::size_t lines = 1, sections = 0, keys = 0;
    bool blank = true, equals = false;   // so far on this line
    for (std::size_t i = start; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // A CR LF pair counts once: in "a\r\nb" only the LF counts, giving two lines, while a
            // lone CR counts as a break of its own.
            lines += c == '\n' || i + 1 == n || text[i + 1] != '\n';
            keys += equals;
            blank = true, equals = false;
            continue;
        }
        // Lines starting with '[' after blanks, and lines holding '=', are counted as possible
        // sections and keys; these are upper bounds because ParseLine may reject some.
        if (blank && c == '[') ++sections;
        blank = blank && IsBlank(c);
        equals = equals || c == '=';
    }
    keys += equals;
    ini.Lines.reserve(lines);
    ini.SectionIndex.Reserve(sections);
    ini.KeyIndex.Reserve(keys);
    std::uint32_t current = None;   // the section the lines belong to; None in a repeated section
    while (start < n) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = n;
        const std::uint32_t at = ini.Append(ParseLine(text.substr(start, end - start)));
        const Line& line = ini.Lines[at];
        if (line.Type == Line::SectionLine) {
            // A repeated header opens a stretch whose keys are not indexed and whose lines leave
            // the first section's Last unchanged.
            if (ini.FindSection(line.Name()) != None) {
                current = None;
            } else {
                current = static_cast<std::uint32_t>(ini.Sections.size());
                ini.AddSection(at);
            }
        } else if (current != None) {
            if (line.Type == Line::KeyLine) {
                // A repeated key stays in the text, but the index keeps finding the first one.
                ini.Lines[at].Section = current;
                ini.Lines[at].FirstKey = ini.AddKey(at);
            }
            // Comments count as non-blank, so new keys go after a trailing comment but before the
            // blank lines that separate sections.
            if (!Trim(line.Text()).empty()) ini.Sections[current].Last = at;
        }
        // A single CR LF anywhere makes ToText write CR LF after every line.
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') {
            ini.CrLf = true;
            ++end;
        }
        start = end + 1;
    }
    return ini;
}

std::string TIniFile::ToText() const {
    const std::string_view newline = CrLf ? "\r\n" : "\n";
    std::size_t size = 0;
    // The first pass sizes the result; every line, the last one included, is followed by the
    // newline.
    for (std::uint32_t i = First; i != None; i = Lines[i].Next) size += Lines[i].Length + newline.size();
    std::string text;
    text.reserve(size);
    for (std::uint32_t i = First; i != None; i = Lines[i].Next) {
        text += Lines[i].Text();
        text += newline;
    }
    return text;
}

std::uint32_t TIniFile::FindSection(std::string_view section) const {
    const std::uint32_t* found = SectionIndex.Find(
        SectionHash(section), [&](std::uint32_t at) { return SameTextAZ(NameOf(Sections[at]), section); });
    return found ? *found : None;
}

std::uint32_t TIniFile::FindKey(std::uint32_t section, std::string_view key) const {
    const std::uint32_t* found = KeyIndex.Find(KeyHash(section, key), [&](std::uint32_t line) {
        return Lines[line].Section == section && SameTextAZ(Lines[line].Name(), key);
    });
    return found ? *found : None;
}

std::vector<std::string> TIniFile::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(Sections.size());
    for (const Section& section : Sections) names.emplace_back(NameOf(section));
    return names;
}

std::vector<std::string> TIniFile::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    const std::uint32_t at = FindSection(section);
    if (at == None) return names;
    // Walks from the header to the next section header; the FindKey test keeps only the first
    // occurrence of each name.
    for (std::uint32_t i = Lines[Sections[at].Head].Next; i != None && Lines[i].Type != Line::SectionLine;
         i = Lines[i].Next)
        if (Lines[i].Type == Line::KeyLine && FindKey(at, Lines[i].Name()) == i)
            names.emplace_back(Lines[i].Name());
    return names;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    const std::uint32_t at = FindSection(section);
    return at != None && FindKey(at, key) != None;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key) const {
    const std::uint32_t at = FindSection(section);
    if (at == None) return {};
    const std::uint32_t line = FindKey(at, key);
    // A missing section and a missing key both give an empty string, as an empty value does;
    // ValueExists tells these cases apart.
    if (line == None) return {};
    return UnquoteValue(Lines[line].Text().substr(Lines[line].ValueAt));
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // Every section, key and value is one line: a line break written as it stands would read back as other
    // lines (another key, another section), so it is refused and nothing is changed.
    const auto refuse = [](const std::string& text) {
        return text.find_first_of("\r\n") != std::string::npos;
    };
    if (refuse(section)) throw Exception("The section name holds a line break");
    if (refuse(key))
        throw Exception(Format("The key name in section [%s] holds a line break", section.c_str()));
    if (refuse(value))
        throw Exception(
            Format("The value of %s in section [%s] holds a line break", key.c_str(), section.c_str()));
    Line line;
    line.Type = Line::KeyLine;
    line.FirstKey = true;
    const std::string_view text = Store(key + "=" + QuoteValue(value));
    line.Data = text.data();
    line.Length = static_cast<std::uint32_t>(text.size());
    line.NameLength = static_cast<std::uint32_t>(key.size());
    line.ValueAt = static_cast<std::uint32_t>(key.size() + 1);

    std::uint32_t at = FindSection(section);
    if (at == None) {
        Line head;
        head.Type = Line::SectionLine;
        const std::string_view headText = Store("[" + section + "]");
        head.Data = headText.data();
        head.Length = static_cast<std::uint32_t>(headText.size());
        head.NameAt = 1;
        head.NameLength = static_cast<std::uint32_t>(section.size());
        at = static_cast<std::uint32_t>(Sections.size());
        // A missing section gets a header at the end of the file; its number is the size of
        // Sections read before AddSection grows it.
        AddSection(Append(head));
    }
    line.Section = at;
    // Only the indexed first line of the key is rewritten; Next is copied so the line keeps its
    // place in the chain.
    if (const std::uint32_t existing = FindKey(at, key); existing != None) {
        line.Next = Lines[existing].Next;
        Lines[existing] = line;   // same slot in the index: the new name matches the old one
        return;
    }
    // After the section's last non-blank line, so that blank lines between sections stay where they are.
    Section& target = Sections[at];
    const auto added = static_cast<std::uint32_t>(Lines.size());
    line.Next = Lines[target.Last].Next;
    Lines.push_back(line);
    Lines[target.Last].Next = added;
    // When the section's last line was the file's last line, the new line becomes Tail so that
    // later appends follow it.
    if (Tail == target.Last) Tail = added;
    target.Last = added;
    AddKey(added);
}

void ThrowUnableToWrite(const std::string& fileName, const std::string& reason) {
    throw Exception(Format("Unable to write to %s. %s", fileName.c_str(), reason.c_str()));
}

void TIniFile::SaveToFile(const std::string& fileName) const {
    // The reason given is the errno text read right after ReplaceFileContents reports failure.
    if (!ReplaceFileContents(fileName, ToText(), 0666)) ThrowUnableToWrite(fileName, std::strerror(errno));
}

}   // namespace ovalon
