/*
 * Plays a single fixed text through the repeater: StepStaticText hands Text to the text item only
 * at a start step, and an empty string at all other steps.
 */
#include "items/StaticTextProjectItem.h"

#include "items/ItemHost.h"
#include "values/Exception.h"

namespace ovalon {

TStaticTextProjectItem::TStaticTextProjectItem(TItemHost* project, TProjectItemType itemType,
                                               const std::string& name)
    : TTextProjectItem(project, itemType, name), Text(name) {
    // The repeater calls StepStaticText and restarts it with the saved start flag, so each repeat
    // sets the text out again.
    Repeater = std::make_unique<TProcessRepeater>(this, [this](bool start) { return StepStaticText(start); });
}

TStaticTextProjectItem::~TStaticTextProjectItem() = default;

void TStaticTextProjectItem::LoadParameters(const TItemParameters& parameters) {
    TTextProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "Text")) Text = row->Value;
}

void TStaticTextProjectItem::GetParameters(TItemParameters& list) {
    TTextProjectItem::GetParameters(list);
    list.Add("Text", Text, "Static Text", "Specify the text that will be scrolled", ptString, Name).Owner =
        Project;
}

TStepResult TStaticTextProjectItem::Step(bool start) {
    return Repeater->Execute(start);
}

TStepResult TStaticTextProjectItem::StepStaticText(bool start) {
    if (!Started) Start();
    // Checked before any stepping, so an empty Text fails every call, not just the start step.
    if (Text.empty()) throw Exception("The text property is not specified");
    return TTextProjectItem::Step(start ? Text : std::string());
}

}   // namespace ovalon
