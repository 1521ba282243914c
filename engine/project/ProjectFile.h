#pragma once
// Project files: a project is read by loading the whole file into a parameter list and handing the list to
// the project, and written by asking the project for its complete parameter list.
#include <string>

#include "project/Project.h"

namespace ovalon {

// Every key of every section of the file, as string rows owned by the project (a missing file gives none).
TItemParameters ReadProjectFile(TProject& project, const std::string& fileName);

// Builds the project from the file: its settings, then one item per index key with its own section
// (TProject::LoadParameters with the project-only switch off). The project is meant to be new.
void LoadProjectFile(TProject& project, const std::string& fileName);

// Writes all of the project's parameters (settings, item index, every item's rows) as the file's whole
// content: none of the file's earlier sections or keys survive, and a failed write leaves the old file
// whole. Through a symbolic link the file it points to is written; its permissions stay.
void SaveProjectFile(TProject& project, const std::string& fileName);

}   // namespace ovalon
