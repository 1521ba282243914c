// The INI reader on arbitrary bytes: every key it lists must read back, and a rewrite of every value must keep it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "params/IniFile.h"

using namespace ovalon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TIniFile ini = TIniFile::FromText(text);
    for (const std::string& section : ini.SectionNames()) {
        for (const std::string& key : ini.KeyNames(section)) {
            if (!ini.ValueExists(section, key)) std::abort();
            const std::string value = ini.ReadString(section, key);
            ini.WriteString(section, key, value);
            if (ini.ReadString(section, key) != value) std::abort();
        }
    }
    const TIniFile again = TIniFile::FromText(ini.ToText());
    (void)again.SectionNames();
    ini.WriteString("New Section", "Key", "Value");
    if (ini.ReadString("new section", "KEY") != "Value") std::abort();

    // Any one-line section name (an item's name) must find its key again once the text is read back.
    const std::string name = text.substr(0, text.find_first_of("\r\n"));
    ini.WriteString(name, "Key", "Value");
    if (TIniFile::FromText(ini.ToText()).ReadString(name, "Key") != "Value") std::abort();
    return 0;
}
