// A project file on arbitrary bytes: the settings and the item index are applied to a new project, which
// creates and loads its items and then starts them, so that text files and pictures are read. The project's
// file is in a temporary folder of its own that holds a text file, a picture, a FIFO, a folder, a file above
// the size limit and the input itself (as "input.txt" and "input.bmp"), so relative file names find these;
// nothing may hang or read without bound. Whatever loads must save, and what it saves must load again.
// The current folder is left as it is: libFuzzer takes relative corpus folders and the logs of -jobs from it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include "items/PictureProjectItem.h"
#include "items/SleepProjectItem.h"
#include "items/TextFileProjectItem.h"
#include "params/IniFile.h"
#include "params/ItemParameters.h"
#include "project/Project.h"
#include "values/Exception.h"

using namespace ovalon;

namespace {

// The rows LoadFromFile would make of this text.
void ReadRows(const TIniFile& ini, TItemParameters& list) {
    for (const std::string& section : ini.SectionNames())
        for (const std::string& key : ini.KeyNames(section))
            list.Add(key, ini.ReadString(section, key), "", "", ptString, section);
}

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void Write(const char* name, const void* data, std::size_t size) {
    if (std::FILE* file = std::fopen(name, "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// A 2x1 24-bit BMP.
const std::uint8_t SmallBmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0,   0,   54,  0, 0,  0, 40, 0,
                                 0,   0,   2,  0, 0, 0, 1, 0, 0,   0,   1,   0, 24, 0, 0,  0,
                                 0,   0,   8,  0, 0, 0, 0, 0, 0,   0,   0,   0, 0,  0, 0,  0,
                                 0,   0,   0,  0, 0, 0, 0, 0, 255, 255, 255, 0, 0,  0, 0,  0};

// The temporary folder, made by MakeFolder in the process whose id is FolderOwner.
std::string Folder;
pid_t FolderOwner = 0;
std::string ProjectFile, InputText, InputBmp;

// Takes away the temporary folder and nothing else, and only in the process that made it.
void RemoveFolder() {
    if (Folder.empty() || ::getpid() != FolderOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

void MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovalon-project-fuzz-XXXXXX";
    if (!::mkdtemp(path.data())) std::abort();
    Folder = path;
    FolderOwner = ::getpid();
    std::atexit(RemoveFolder);
    const auto in = [](const char* name) { return Folder + '/' + name; };
    ProjectFile = in("input.ovp");
    InputText = in("input.txt");
    InputBmp = in("input.bmp");
    const char text[] = "one\ntwo\r\nthree";
    Write(in("text.txt").c_str(), text, sizeof text - 1);
    Write(in("pic.bmp").c_str(), SmallBmp, sizeof SmallBmp);
    ::mkfifo(in("fifo").c_str(), 0600);
    ::mkfifo(in("fifo.bmp").c_str(), 0600);
    ::mkdir(in("dir").c_str(), 0700);
    Write(in("big.txt").c_str(), "x", 1);
    if (::truncate(in("big.txt").c_str(), static_cast<off_t>(MaxTextFileSize) + 1) != 0) std::abort();
}

// Starts the items that read files: text file items read their file, pictures their picture. (Feeds would
// go to the network and are left alone.)
void StartItems(TProject& project) {
    for (TBaseProjectItem* item : project.Items) {
        try {
            if (auto* text = dynamic_cast<TTextFileProjectItem*>(item)) {
                text->Start();
                if (text->Lines() == nullptr) std::abort();
            } else if (auto* picture = dynamic_cast<TPictureProjectItem*>(item)) {
                picture->Step(true);
            } else if (auto* sleep = dynamic_cast<TSleepProjectItem*>(item)) {
                sleep->Start();
            }
        } catch (const Exception&) {
        }
    }
    project.StopItems();
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
    static QApplication app(*argc, *argv);
    MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return -1;
    Write(InputText.c_str(), data, size);
    Write(InputBmp.c_str(), data, size);
    TItemParameters list;
    ReadRows(TIniFile::FromText(std::string(reinterpret_cast<const char*>(data), size)), list);

    TProject project;
    project.FileName = ProjectFile;
    try {
        project.LoadParameters(list, false);
    } catch (const Exception&) {
        if (project.Items.Count() != 0) std::abort();   // a failed item load frees what it created
        return 0;
    }
    StartItems(project);

    TItemParameters written(&project);
    project.GetParameters(written, false);
    TIniFile ini;
    for (int i = 0; i < written.Count(); ++i)
        ini.WriteString(written[i].Section, written[i].Name, written[i].Value);

    TItemParameters again;
    ReadRows(TIniFile::FromText(ini.ToText()), again);
    TProject reloaded;
    reloaded.FileName = ProjectFile;
    try {
        reloaded.LoadParameters(again, false);
    } catch (const Exception&) {
        std::abort();   // a file this system wrote must load back
    }
    // Every value comes back as written.
    for (int i = 0; i < written.Count(); ++i) {
        const TItemParameter* back = again.Find(written[i].Section, written[i].Name);
        if (!back) std::abort();
        if (back->Value != written[i].Value && written[i].Value.find_first_of("\r\n") == std::string::npos &&
            written.Find(written[i].Section, written[i].Name) == &written[i])
            std::abort();
    }
    return 0;
}
