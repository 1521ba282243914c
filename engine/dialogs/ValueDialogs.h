#pragma once
// Modal editors of value texts on Qt's font, colour and open-file dialogs, shown over the program's active window.
// Each gives back the current text unchanged when the dialog is cancelled.
#include <string>

namespace ovalon {

// A font text (face name and point size). The dialog keeps its own caption; style, underline and strike-out
// chosen in it are dropped. A size part that is not an integer throws before the dialog opens.
std::string EditFontText(const std::string& title, const std::string& value);
// A colour text ("#" and the hexadecimal Windows colour value, red in the low byte); empty counts as "#000000".
// The dialog keeps its own caption and shows its custom colours, none preset. A text that does not read as a
// number throws before the dialog opens.
std::string EditColorText(const std::string& title, const std::string& value);
// The full path of a file chosen or typed in an open-file dialog with the title as caption; the file need not exist.
std::string EditFileNameText(const std::string& title, const std::string& value);

}   // namespace ovalon
