// Prints what the running program reads from its own file, one value a line.
#include <cstdio>

#include "platform/SettingsKey.h"
#include "platform/VersionInfo.h"

int main() {
    std::printf("%s\n%s\n%s\n", ovalon::GetProgramProductName().c_str(),
                ovalon::GetProgramVersionText().c_str(), ovalon::GetSettingsKeyPath("Welcome").c_str());
    return 0;
}
