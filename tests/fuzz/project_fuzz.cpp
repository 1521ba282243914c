// A project file on arbitrary bytes: the settings and the item index are applied to a new project, which
// creates and loads its items. Whatever loads must save, and what it saves must load again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QApplication>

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

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return -1;
    TItemParameters list;
    ReadRows(TIniFile::FromText(std::string(reinterpret_cast<const char*>(data), size)), list);

    TProject project;
    try {
        project.LoadParameters(list, false);
    } catch (const Exception&) {
        if (project.Items.Count() != 0) std::abort();   // a failed item load frees what it created
        return 0;
    }

    TItemParameters written(&project);
    project.GetParameters(written, false);
    TIniFile ini;
    for (int i = 0; i < written.Count(); ++i)
        ini.WriteString(written[i].Section, written[i].Name, written[i].Value);

    TItemParameters again;
    ReadRows(TIniFile::FromText(ini.ToText()), again);
    TProject reloaded;
    try {
        reloaded.LoadParameters(again, false);
    } catch (const Exception&) {
        std::abort();   // a file this system wrote must load back
    }
    return 0;
}
