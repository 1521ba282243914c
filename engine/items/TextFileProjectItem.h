#pragma once
// The text file item: the lines of a text file set out one after another, one pass per reading;
// the file is read again whenever a pass ends, so edits show from the next pass on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/ProcessRepeater.h"
#include "items/TextLines.h"
#include "items/TextProjectItem.h"

namespace ovalon {

// The largest text file that is read (bytes).
inline constexpr std::size_t MaxTextFileSize = 16 * 1024 * 1024;

// Reads a whole file as bytes and cuts it into lines. Throws "Cannot open file \"%s\". %s" with
// the full path and the system's reason when it cannot be opened or read, and with the reason for the
// refusal for a name that is not a regular file (a FIFO is refused without waiting for a writer) or a
// file larger than MaxTextFileSize. Writers that lock the file are kept out during the read.
TTextLines ReadTextFileLines(const std::string& fileName);

class TTextFileProjectItem : public TTextProjectItem {
public:
    TTextFileProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);
    ~TTextFileProjectItem() override;

    // The text item's rows, then "TextFile".
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;
    // Runs StepTextFile through the repeater.
    TStepResult Step(bool start) override;
    using TTextProjectItem::Step;
    // Reads the file into a new line list, then the text item's start. A file that cannot be read
    // leaves the item not started with an empty list.
    void Start() override;

    // The repeater's procedure: line 0 at a start, each further line at the step after the
    // previous one came in; ready when the last line is in, which also reads the file again.
    TStepResult StepTextFile(bool start);

    // The lines as last read; null before the first start.
    const TTextLines* Lines() const { return FLines.get(); }

    std::int32_t LineIndex = 0;
    bool NextLine = false;
    std::string TextFile;

private:
    std::unique_ptr<TTextLines> FLines;
};

}   // namespace ovalon
