/*
 * Reads a file into a parameter list owned by the project and hands the list to LoadParameters, or
 * fills a new list from GetParameters and saves it, with project-only off both ways.
 */
#include "project/ProjectFile.h"

namespace ovalon {

TItemParameters ReadProjectFile(TProject& project, const std::string& fileName) {
    TItemParameters list(&project);
    list.LoadFromFile(fileName);
    return list;
}

void LoadProjectFile(TProject& project, const std::string& fileName) {
    project.LoadParameters(ReadProjectFile(project, fileName), false);
}

void SaveProjectFile(TProject& project, const std::string& fileName) {
    TItemParameters list(&project);
    project.GetParameters(list, false);
    list.SaveToNewFile(fileName);
}

}   // namespace ovalon
