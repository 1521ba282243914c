#pragma once
// Where a file named in a project is opened from.
#include <string>

namespace ovalon {

// The name to open for a file that a project names (a picture, a text file). An empty or absolute name is
// used as it is. A relative name is taken from the current folder when a file of that name is there, else
// from projectFolder (the folder of the project's file) when it is there; when it is in neither, the name
// stays as the project gives it, so that the failure to open it names it so. File names are bytes.
std::string ResolveProjectFileName(const std::string& name, const std::string& projectFolder);

}   // namespace ovalon
