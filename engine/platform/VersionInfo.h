#pragma once
// Version values of a program file. Each program carries its version strings in an ELF note (written at build
// time by cmake/VersionResource.cmake): owner "Ovalon", type 1, a list of NUL-terminated pairs
// "StringFileInfo\<table>\<name>" and value. Only the table "040904E4" is consulted.
#include <string>

namespace ovalon {

inline constexpr const char* VersionNoteOwner = "Ovalon";
inline constexpr unsigned VersionNoteType = 1;
inline constexpr const char* VersionStringTable = "040904E4";

// The value of ValueName in the file's string table "040904E4", with every byte of code 32 or less removed from
// both ends; empty when the file is not ELF, has no version note, lacks the table or the value, or cannot be read.
// Never throws.
std::string ReadVersionInfoValue(const std::string& fileName, const std::string& valueName);
// The same over bytes already in memory (a whole ELF file).
std::string ReadVersionInfoValueFromImage(const unsigned char* data, std::size_t size,
                                          const std::string& valueName);

// The running program's own "ProductName" and "FileVersion", read anew on every call.
std::string GetProgramProductName();
std::string GetProgramVersionText();

}   // namespace ovalon
