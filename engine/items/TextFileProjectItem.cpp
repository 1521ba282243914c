/*
 * Plays the lines of a file as texts, one line at a time. Start reads the file. StepTextFile hands
 * line LineIndex to the text item whenever NextLine is set and advances the index at each ready
 * result. When the index passes the last line, the pass ends and the file is read again for the
 * next pass.
 */
#include "items/TextFileProjectItem.h"

#include "items/ItemHost.h"
#include "platform/FileAccess.h"
#include "platform/FileLocation.h"
#include "values/Exception.h"

namespace ovalon {

TTextLines ReadTextFileLines(const std::string& fileName) {
    // The file is read whole, capped at MaxTextFileSize bytes, then split into lines.
    return TTextLines(ReadRegularFile(fileName, MaxTextFileSize, true));
}

TTextFileProjectItem::TTextFileProjectItem(TItemHost* project, TProjectItemType itemType,
                                           const std::string& name)
    : TTextProjectItem(project, itemType, name) {
    Repeater = std::make_unique<TProcessRepeater>(this, [this](bool start) { return StepTextFile(start); });
}

TTextFileProjectItem::~TTextFileProjectItem() = default;

void TTextFileProjectItem::LoadParameters(const TItemParameters& parameters) {
    TTextProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "TextFile")) TextFile = row->Value;
}

void TTextFileProjectItem::GetParameters(TItemParameters& list) {
    TTextProjectItem::GetParameters(list);
    list.Add("TextFile", TextFile, "Text file", "Specify the path of file that will be scrolled", ptFilePath,
             Name)
        .Owner = Project;
}

TStepResult TTextFileProjectItem::Step(bool start) {
    return Repeater->Execute(start);
}

void TTextFileProjectItem::Start() {
    // An empty list is in place before the read, so a failed read leaves an empty list rather than
    // none; Started stays off because the throw comes first.
    FLines = std::make_unique<TTextLines>();
    *FLines = ReadTextFileLines(ResolveProjectFileName(TextFile, Project ? Project->FileFolder() : ""));
    LineIndex = 0;
    Started = true;
    NextLine = false;
    TTextProjectItem::Start();
}

TStepResult TTextFileProjectItem::StepTextFile(bool start) {
    if (!Started) Start();
    if (start) {
        LineIndex = 0;
        NextLine = true;
    }
    std::string text;
    if (NextLine) {
        if (LineIndex < 0 || static_cast<std::size_t>(LineIndex) >= FLines->size())
            ThrowListIndexError(LineIndex);
        text = std::string((*FLines)[static_cast<std::size_t>(LineIndex)]);
    }
    NextLine = false;
    const TStepResult result = TTextProjectItem::Step(text);
    if (result == srReadyForNext) {
        ++LineIndex;
        NextLine = true;
    }
    // With three lines, the third ready makes LineIndex 3, above 2, and that ready passes on;
    // earlier steps report running. Any result other than ready here leaves the lines as they are.
    if (std::int64_t{LineIndex} > static_cast<std::int64_t>(FLines->size()) - 1) {
        NextLine = false;
        // Read into a new list first: a failing re-read keeps the lines of the last reading.
        if (result == srReadyForNext)
            *FLines =
                ReadTextFileLines(ResolveProjectFileName(TextFile, Project ? Project->FileFolder() : ""));
        return result;
    }
    return srRunning;
}

}   // namespace ovalon
