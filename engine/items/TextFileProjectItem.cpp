#include "items/TextFileProjectItem.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "items/ItemHost.h"
#include "platform/FileLocation.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

[[noreturn]] void ThrowOpenError(const std::string& fileName, int error) {
    std::error_code ignored;
    const std::string full =
        fileName.empty() ? fileName : std::filesystem::absolute(fileName, ignored).string();
    throw Exception(Format("Cannot open file \"%s\". %s", full.c_str(), std::strerror(error)));
}

// Closes the descriptor on every path out.
struct FileDescriptor {
    int Fd;
    ~FileDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
};

}   // namespace

std::vector<std::string> ReadTextFileLines(const std::string& fileName) {
    if (fileName.empty()) ThrowOpenError(fileName, ENOENT);
    FileDescriptor file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.Fd < 0) ThrowOpenError(fileName, errno);
    // Refuse writers (that lock) while the file is read; one that holds the file is a failure to open.
    // (A file system without locks reads unlocked.)
    while (::flock(file.Fd, LOCK_SH | LOCK_NB) < 0) {
        if (errno == EWOULDBLOCK) ThrowOpenError(fileName, errno);
        if (errno != EINTR) break;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ThrowOpenError(fileName, errno);
        }
    }
    return SplitTextLines(bytes);
}

TTextFileProjectItem::TTextFileProjectItem(TItemHost* project, TProjectItemType itemType,
                                           const std::string& name)
    : TTextProjectItem(project, itemType, name) {
    Repeater = std::make_unique<TProcessRepeater>(this, [this](bool start) { return StepTextFile(start); });
}

TTextFileProjectItem::~TTextFileProjectItem() = default;

void TTextFileProjectItem::LoadParameters(const TItemParameters& parameters) {
    TTextProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "TextFile")) TextFile = row->Value;
}

void TTextFileProjectItem::GetParameters(TItemParameters& list) {
    TTextProjectItem::GetParameters(list);
    list.Add("TextFile", TextFile, "Text file", "Specify the path of file that will be scrolled", ptFilePath,
             Name)
        .Owner = Project;
}

TStepResult TTextFileProjectItem::Step(bool start) {
    return Repeater->Execute(start);
}

void TTextFileProjectItem::Start() {
    FLines = std::make_unique<std::vector<std::string>>();
    *FLines = ReadTextFileLines(ResolveProjectFileName(TextFile, Project ? Project->FileFolder() : ""));
    LineIndex = 0;
    Started = true;
    NextLine = false;
    TTextProjectItem::Start();
}

TStepResult TTextFileProjectItem::StepTextFile(bool start) {
    if (!Started) Start();
    if (start) {
        LineIndex = 0;
        NextLine = true;
    }
    std::string text;
    if (NextLine) {
        if (LineIndex < 0 || static_cast<std::size_t>(LineIndex) >= FLines->size())
            ThrowListIndexError(LineIndex);
        text = (*FLines)[static_cast<std::size_t>(LineIndex)];
    }
    NextLine = false;
    const TStepResult result = TTextProjectItem::Step(text);
    if (result == srReadyForNext) {
        ++LineIndex;
        NextLine = true;
    }
    if (std::int64_t{LineIndex} > static_cast<std::int64_t>(FLines->size()) - 1) {
        NextLine = false;
        // Read into a new list first: a failing re-read keeps the lines of the last reading.
        if (result == srReadyForNext)
            *FLines =
                ReadTextFileLines(ResolveProjectFileName(TextFile, Project ? Project->FileFolder() : ""));
        return result;
    }
    return srRunning;
}

}   // namespace ovalon
