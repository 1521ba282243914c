/*
 * Reads one version-information text from an ELF image, either a file or bytes in memory.
 * ReadFromImage builds the wanted key from the value name and gives TElfReader a visitor. The
 * reader walks the section headers, loads each note section, and passes each note of the wanted
 * owner and type to the visitor, which scans NUL-separated key/value pairs. TImage bounds every
 * read, so bad offsets or sizes end the search. The public functions turn any exception into an
 * empty result, and empty also means not found.
 */
#include "platform/VersionInfo.h"

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "values/Text.h"

namespace ovalon {

namespace {

// Bounded reads from an ELF image: a file or bytes in memory.
struct TImage {
    // Size bounds every read; ReadAt does the copy only after Read has checked the range.
    std::uint64_t Size = 0;
    std::function<bool(std::uint64_t offset, void* buffer, std::size_t count)> ReadAt;

    // Written as count <= Size - offset after checking offset <= Size, so a huge offset plus count
    // cannot wrap past 64 bits.
    bool Read(std::uint64_t offset, void* buffer, std::size_t count) const {
        return offset <= Size && count <= Size - offset && ReadAt(offset, buffer, count);
    }
};

constexpr std::uint32_t SHT_NOTE_TYPE = 7;
// Note sections larger than this are not version notes worth reading.
constexpr std::uint64_t MaxNoteSection = 1 << 20;
// At most 65536 section headers are visited, which caps the work for a very large count.
constexpr std::uint64_t MaxSections = 1 << 16;

class TElfReader {
public:
    explicit TElfReader(const TImage& image) : Image(image) {}

    // Calls 'visit' with the description of each note of the given owner and type until it returns true.
    bool FindNote(std::string_view owner, std::uint32_t type,
                  const std::function<bool(std::string_view)>& visit) {
        unsigned char ident[16];
        // Checks the four ELF magic bytes, then the class byte (1 for 32-bit, 2 for 64-bit) and
        // the data byte (1 for little-endian, 2 for big-endian); any other value ends the search.
        if (!Image.Read(0, ident, sizeof ident) || std::memcmp(ident,
                                                               "\x7f"
                                                               "ELF",
                                                               4) != 0)
            return false;
        if (ident[4] != 1 && ident[4] != 2) return false;
        if (ident[5] != 1 && ident[5] != 2) return false;
        Is64 = ident[4] == 2;
        BigEndian = ident[5] == 2;

        std::uint64_t sectionsAt = 0, entrySize = 0, count = 0;
        // Reads e_shoff, e_shentsize and e_shnum, which sit at different offsets in 32-bit and
        // 64-bit headers, each decoded in the file's byte order.
        if (!Field(Is64 ? 0x28 : 0x20, Is64 ? 8 : 4, sectionsAt) ||
            !Field(Is64 ? 0x3A : 0x2E, 2, entrySize) || !Field(Is64 ? 0x3C : 0x30, 2, count))
            return false;
        // The search ends when there is no section table, or when entries are smaller than the
        // standard 40- or 64-byte section header.
        if (sectionsAt == 0 || entrySize < (Is64 ? 64u : 40u)) return false;
        // With more sections than the header can count, the first section header holds the count.
        if (count == 0 && !Field(sectionsAt + (Is64 ? 0x20 : 0x14), Is64 ? 8 : 4, count)) return false;
        if (count > MaxSections) count = MaxSections;

        for (std::uint64_t index = 0; index < count; ++index) {
            // The step uses the entry size from the header, so larger entries are stepped over
            // correctly. An entry past the image makes Field fail and ends the search.
            const std::uint64_t at = sectionsAt + index * entrySize;
            std::uint64_t sectionType = 0, offset = 0, size = 0, align = 0;
            if (!Field(at + 4, 4, sectionType)) return false;
            if (sectionType != SHT_NOTE_TYPE) continue;
            if (!Field(at + (Is64 ? 0x18 : 0x10), Is64 ? 8 : 4, offset) ||
                !Field(at + (Is64 ? 0x20 : 0x14), Is64 ? 8 : 4, size) ||
                !Field(at + (Is64 ? 0x30 : 0x20), Is64 ? 8 : 4, align))
                return false;
            // A note section that is too large, or whose bytes cannot be read, is skipped, while
            // an unreadable section header ends the whole search.
            if (size > MaxNoteSection) continue;
            std::vector<unsigned char> notes(static_cast<std::size_t>(size));
            if (!Image.Read(offset, notes.data(), notes.size())) continue;
            // Notes are padded to 8 bytes only when the section asks for 8-byte alignment; every
            // other alignment is treated as 4.
            if (VisitNotes(notes, align == 8 ? 8 : 4, owner, type, visit)) return true;
        }
        return false;
    }

private:
    // Builds the value with the most significant byte first. For bytes 64 00 00 00 at width 4,
    // little-endian gives 100 and big-endian gives 0x64000000.
    std::uint64_t Decode(const unsigned char* bytes, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned char byte = BigEndian ? bytes[i] : bytes[width - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

    // width must be at most 8, the size of the local buffer.
    bool Field(std::uint64_t offset, std::size_t width, std::uint64_t& value) const {
        unsigned char bytes[8];
        if (!Image.Read(offset, bytes, width)) return false;
        value = Decode(bytes, width);
        return true;
    }

    // Each note is a 12-byte header (name size, description size, type), then the name and the
    // description, each padded to the alignment. With align 4, a 4-byte name and a 5-byte
    // description take 12 + 4 + 8 = 24 bytes.
    bool VisitNotes(const std::vector<unsigned char>& notes, std::uint64_t align, std::string_view owner,
                    std::uint32_t type, const std::function<bool(std::string_view)>& visit) const {
        auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
        std::uint64_t at = 0;
        while (notes.size() - at >= 12) {
            const std::uint64_t nameSize = Decode(&notes[at], 4);
            const std::uint64_t descSize = Decode(&notes[at + 4], 4);
            const std::uint64_t noteType = Decode(&notes[at + 8], 4);
            at += 12;
            const std::uint64_t rest = notes.size() - at;
            // A name or description that reaches past the section ends the walk, which keeps both
            // views below inside 'notes'.
            if (padded(nameSize) > rest || descSize > rest - padded(nameSize)) return false;
            const std::string_view name(reinterpret_cast<const char*>(&notes[at]), nameSize);
            const std::string_view desc(reinterpret_cast<const char*>(&notes[at + padded(nameSize)]),
                                        descSize);
            // The owner name is stored with its terminating NUL.
            if (noteType == type && nameSize == owner.size() + 1 && name.substr(0, owner.size()) == owner &&
                name.back() == '\0' && visit(desc))
                return true;
            // The last description may lack its padding, so the step is capped at what remains and
            // 'at' never passes the end.
            at += padded(nameSize) + std::min<std::uint64_t>(padded(descSize), rest - padded(nameSize));
        }
        return false;
    }

    const TImage& Image;
    bool Is64 = false;
    bool BigEndian = false;
};

// Drops bytes up to 32 (control bytes and space) from both ends; bytes above 127 are kept.
std::string TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return std::string(text);
}

// The description is a list of NUL-terminated texts: key, value, key, value...
std::string ReadFromImage(const TImage& image, const std::string& valueName) {
    // The first key that SameTextAZ matches, in the first note that has one, gives the result;
    // otherwise the result stays empty.
    const std::string wanted = std::string("StringFileInfo\\") + VersionStringTable + "\\" + valueName;
    std::string result;
    TElfReader reader(image);
    reader.FindNote(VersionNoteOwner, VersionNoteType, [&](std::string_view desc) {
        while (!desc.empty()) {
            const std::size_t keyEnd = desc.find('\0');
            // A key or value without its closing NUL ends the scan of this note, and the search
            // moves on to the next note.
            if (keyEnd == std::string_view::npos) return false;
            const std::string_view key = desc.substr(0, keyEnd);
            desc.remove_prefix(keyEnd + 1);
            const std::size_t valueEnd = desc.find('\0');
            if (valueEnd == std::string_view::npos) return false;
            const std::string_view value = desc.substr(0, valueEnd);
            desc.remove_prefix(valueEnd + 1);
            if (SameTextAZ(key, wanted)) {
                result = TrimControls(value);
                return true;
            }
        }
        return false;
    });
    return result;
}

}   // namespace

std::string ReadVersionInfoValueFromImage(const unsigned char* data, std::size_t size,
                                          const std::string& valueName) {
    try {
        TImage image;
        image.Size = size;
        // Copies without checks of its own because TImage::Read has already bounded offset and
        // count by size.
        image.ReadAt = [data](std::uint64_t offset, void* buffer, std::size_t count) {
            if (count > 0) std::memcpy(buffer, data + offset, count);
            return true;
        };
        return ReadFromImage(image, valueName);
    } catch (...) {
        return std::string();
    }
}

std::string ReadVersionInfoValue(const std::string& fileName, const std::string& valueName) {
    try {
        // Not blocking on open, so that a FIFO or device name cannot hang the caller; only regular files are read.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::string();
        // Closes the descriptor on every way out, an exception included.
        struct Closer {
            int Fd;
            ~Closer() { ::close(Fd); }
        } closer{fd};
        struct stat info {};
        std::string result;
        // Only regular files are read; for other kinds of file, or when fstat fails, the result
        // stays empty.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            TImage image;
            image.Size = static_cast<std::uint64_t>(info.st_size);
            // pread leaves the file position alone. The loop retries on EINTR and continues after
            // short reads; end of file or any other error reports failure.
            image.ReadAt = [fd](std::uint64_t offset, void* buffer, std::size_t count) {
                auto* bytes = static_cast<char*>(buffer);
                while (count > 0) {
                    const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) return false;
                    bytes += got;
                    offset += static_cast<std::uint64_t>(got);
                    count -= static_cast<std::size_t>(got);
                }
                return true;
            };
            result = ReadFromImage(image, valueName);
        }
        return result;
    } catch (...) {
        return std::string();
    }
}

// Both read the running program's own file through /proc/self/exe, giving empty when the value is
// missing or cannot be read.
std::string GetProgramProductName() {
    return ReadVersionInfoValue("/proc/self/exe", "ProductName");
}

std::string GetProgramVersionText() {
    return ReadVersionInfoValue("/proc/self/exe", "FileVersion");
}

}   // namespace ovalon
