#pragma once
// A project's file written and read as the programs do, for the suites of the project and its items
// (they link the engine's project and items modules).
#include <string>

#include "params/ItemParameters.h"
#include "project/Project.h"

namespace ovalon::testing {

// Writes the project's settings rows, item index and item sections to the file.
inline void SaveProjectFile(TProject& project, const std::string& path) {
    TItemParameters list(&project);
    project.GetParameters(list, false);
    list.SaveToFile(path);
}

// Reads the file's rows and loads the project from them; a failure passes out.
inline void LoadProjectFile(TProject& project, const std::string& path) {
    TItemParameters list;
    list.LoadFromFile(path);
    project.LoadParameters(list, false);
}

}   // namespace ovalon::testing
