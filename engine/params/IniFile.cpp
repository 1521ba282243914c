#include "params/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "values/Exception.h"
#include "values/Text.h"

namespace ovalon {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}   // namespace

TIniFile::Line TIniFile::ParseLine(const std::string& text) {
    Line line;
    line.Text = text;
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] == ';') return line;
    if (trimmed[0] == '[') {
        // A section line as the writer makes it: the name is everything between the brackets, blanks and "]"
        // included, so that any item name (which becomes a section name) reads back as it was written.
        if (trimmed.size() >= 2 && trimmed.back() == ']') {
            line.Type = Line::SectionLine;
            line.Section = trimmed.substr(1, trimmed.size() - 2);
            return line;
        }
        // Anything else after the name (a hand-written comment, say) ends the name at its first "]".
        const std::size_t close = trimmed.find(']');
        if (close != std::string::npos) {
            line.Type = Line::SectionLine;
            line.Section = Trim(trimmed.substr(1, close - 1));
        }
        return line;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return line;
    line.Key = Trim(text.substr(0, equals));
    if (line.Key.empty()) return line;
    line.Type = Line::KeyLine;
    line.ValueAt = equals + 1;
    return line;
}

TIniFile::TIniFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::ostringstream content;
    content << in.rdbuf();
    *this = FromText(content.str());
}

TIniFile TIniFile::FromText(const std::string& source) {
    TIniFile ini;
    std::size_t start = 0;
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    const std::size_t n = source.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && source[end] != '\n' && source[end] != '\r') ++end;
        ini.Lines.push_back(ParseLine(source.substr(start, end - start)));
        if (end < n && source[end] == '\r') {
            if (end + 1 < n && source[end + 1] == '\n') {
                ini.CrLf = true;
                ++end;
            }
        }
        start = end + 1;
    }
    return ini;
}

std::string TIniFile::ToText() const {
    std::string text;
    const char* newline = CrLf ? "\r\n" : "\n";
    for (const Line& line : Lines) {
        text += line.Text;
        text += newline;
    }
    return text;
}

std::size_t TIniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].Type == Line::SectionLine && SameTextAZ(Lines[i].Section, section)) return i;
    return std::string::npos;
}

std::size_t TIniFile::SectionEnd(std::size_t at) const {
    std::size_t i = at + 1;
    while (i < Lines.size() && Lines[i].Type != Line::SectionLine) ++i;
    return i;
}

std::size_t TIniFile::FindKey(std::size_t section, const std::string& key) const {
    const std::size_t end = SectionEnd(section);
    for (std::size_t i = section + 1; i < end; ++i)
        if (Lines[i].Type == Line::KeyLine && SameTextAZ(Lines[i].Key, key)) return i;
    return std::string::npos;
}

std::vector<std::string> TIniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : Lines) {
        if (line.Type != Line::SectionLine) continue;
        bool seen = false;
        for (const std::string& name : names)
            if (SameTextAZ(name, line.Section)) {
                seen = true;
                break;
            }
        if (!seen) names.push_back(line.Section);
    }
    return names;
}

std::vector<std::string> TIniFile::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    const std::size_t at = FindSection(section);
    if (at == std::string::npos) return names;
    const std::size_t end = SectionEnd(at);
    for (std::size_t i = at + 1; i < end; ++i) {
        if (Lines[i].Type != Line::KeyLine) continue;
        bool seen = false;
        for (const std::string& name : names)
            if (SameTextAZ(name, Lines[i].Key)) {
                seen = true;
                break;
            }
        if (!seen) names.push_back(Lines[i].Key);
    }
    return names;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    const std::size_t at = FindSection(section);
    return at != std::string::npos && FindKey(at, key) != std::string::npos;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key) const {
    const std::size_t at = FindSection(section);
    if (at == std::string::npos) return {};
    const std::size_t line = FindKey(at, key);
    if (line == std::string::npos) return {};
    return Lines[line].Text.substr(Lines[line].ValueAt);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Line line;
    line.Type = Line::KeyLine;
    line.Key = key;
    line.Text = key + "=" + value;
    line.ValueAt = key.size() + 1;

    std::size_t at = FindSection(section);
    if (at == std::string::npos) {
        Line head;
        head.Type = Line::SectionLine;
        head.Section = section;
        head.Text = "[" + section + "]";
        Lines.push_back(std::move(head));
        Lines.push_back(std::move(line));
        return;
    }
    const std::size_t existing = FindKey(at, key);
    if (existing != std::string::npos) {
        Lines[existing] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so that blank lines between sections stay where they are.
    std::size_t insert = SectionEnd(at);
    while (insert > at + 1 && Trim(Lines[insert - 1].Text).empty()) --insert;
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

namespace {

// The file a name finally designates: a symbolic link is followed to its target (relative targets from the
// link's folder), so that saving through a link replaces the file it points to and keeps the link.
std::string FinalTarget(const std::string& fileName) {
    std::string path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;   // a loop of links: the last name reached is replaced
}

}   // namespace

void TIniFile::SaveToFile(const std::string& fileName) const {
    const std::string text = ToText();
    const std::string target = FinalTarget(fileName);
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw Exception(Format("Unable to write to %s", fileName.c_str()));
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        throw Exception(Format("Unable to write to %s", fileName.c_str()));
    }
}

}   // namespace ovalon
