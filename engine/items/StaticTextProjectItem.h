#pragma once
// The static text item: one fixed text, set out once per pass.
#include <memory>
#include <string>

#include "items/ProcessRepeater.h"
#include "items/TextProjectItem.h"

namespace ovalon {

class TStaticTextProjectItem : public TTextProjectItem {
public:
    // Text starts as the item's name.
    TStaticTextProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);
    ~TStaticTextProjectItem() override;

    // The text item's rows, then "Text" (an empty value is accepted; playing it fails).
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;
    // Runs StepStaticText through the repeater.
    TStepResult Step(bool start) override;
    using TTextProjectItem::Step;

    // The repeater's procedure: sets Text out at a start, otherwise only moves the texts.
    // Throws "The text property is not specified" for an empty Text at every call.
    TStepResult StepStaticText(bool start);

    std::string Text;

private:
};

}   // namespace ovalon
