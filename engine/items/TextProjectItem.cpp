#include "items/TextProjectItem.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "items/ItemHost.h"
#include "render/TextOutlines.h"
#include "values/Text.h"
#include "values/ValueTexts.h"

namespace ovalon {

namespace {

bool IsZero(const glm::vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool IsFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Runs one phase of the step, raising its failure again behind the phase's prefix.
template <class F>
auto RunPhase(const char* prefix, F&& phase) -> decltype(phase()) {
    try {
        return phase();
    } catch (const std::exception& e) {
        throw Exception(std::string(prefix) + e.what());
    }
}

}   // namespace

TTextProjectItem::TTextProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name)
    : T3DBaseProjectItem(project, itemType, name), FTemplate(TGLBaseSceneObject::Create<TGLSpaceText>()) {
    FTemplate->Material().SetBlendingMode(bmTransparency);
    FTemplate->Material().Texture().SetEnabled(true);
    FTemplate->SetHorzAdjust(haCenter);
    SceneObject = FTemplate.get();
}

TTextProjectItem::~TTextProjectItem() {
    // The moving texts belong to the items cube; without this they would stay in the scene with
    // nothing left to move or free them.
    if (FObjects) Stop();
    SceneObject = nullptr;
}

void TTextProjectItem::LoadParameters(const TItemParameters& parameters) {
    T3DBaseProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "Extrusion"))
        FTemplate->SetExtrusion(TextToSingle(row->Value));   // infinite would be saved unreadable
    if (const TItemParameter* row = parameters.Find(Name, "Font")) FTemplate->SetFont(TextToFont(row->Value));
    if (const TItemParameter* row = parameters.Find(Name, "HorizontalAlign"))
        FTemplate->SetHorzAdjust(
            static_cast<THorizontalAlignment>(static_cast<std::uint8_t>(TextToInt(row->Value))));
}

void TTextProjectItem::GetParameters(TItemParameters& list) {
    T3DBaseProjectItem::GetParameters(list);
    list.Add("Extrusion", FloatToShortText(FTemplate->Extrusion()), "Text", "Specify the extrusion of text",
             ptFloat, Name)
        .Owner = Project;
    list.Add("Font", FontToText(FTemplate->Font()), "Text",
             "Specify the font of text. Currently only color and font type are working", ptFont, Name)
        .Owner = Project;
    list.Add("HorizontalAlign", IntToText(FTemplate->Adjust().Horz), "Text",
             "Specify the horizontal align, where 0 Left, 1 Center and 2 Right", ptNumber, Name)
        .Owner = Project;
}

void TTextProjectItem::Start() {
    if (FObjects) Stop();   // never leave texts of an earlier run behind in the scene
    FObjects = std::make_unique<std::vector<TGLSpaceText*>>();
    Started = true;
}

void TTextProjectItem::Stop() {
    if (FObjects) {
        for (TGLSpaceText* text : *FObjects) text->FreeFromParent();
        FObjects.reset();
    }
    Started = false;
}

TStepResult TTextProjectItem::Step(const std::string& text) {
    RunPhase("Cannot move objects. ", [&] { MoveObjects(); });
    if (!text.empty()) RunPhase("Cannot set new object. ", [&] { SetOutNewObject(text); });
    return RunPhase("Cannot next or release object. ", [&] { return NextOrReleaseObject(srRunning); });
}

void TTextProjectItem::MoveObjects() {
    if (!FObjects) return;
    const glm::vec3 delta = StepDirectionVector() * static_cast<float>(Project->CurrentStep);
    for (TGLSpaceText* text : *FObjects) text->Position().SetPoint(text->Position().AsAffineVector() + delta);
}

void TTextProjectItem::SetOutNewObject(const std::string& text) {
    if (!FObjects) throw Exception("The text item is not started");
    TGLSpaceText* object = Project->ItemsCube->AddNewChild<TGLSpaceText>();
    try {
        AddNewObject(object, text);
    } catch (...) {
        // A text that failed before it joined Objects would stay in the cube for good: free it.
        if (std::find(FObjects->begin(), FObjects->end(), object) == FObjects->end())
            object->FreeFromParent();
        throw;
    }
}

TStepResult TTextProjectItem::NextOrReleaseObject(TStepResult result) {
    if (IsLastObjectInside()) result = srReadyForNext;
    if (IsFirstObjectOutside()) {
        TGLSpaceText* oldest = FObjects->front();
        FObjects->erase(FObjects->begin());
        oldest->FreeFromParent();
        if (FObjects->empty()) result = srFinished;
    }
    return result;
}

void TTextProjectItem::AddNewObject(TGLSpaceText* object, const std::string& text) {
    SetNewObject(object);
    FObjects->push_back(object);
    object->SetText(LeadingCharacters(text, MaxTextCharacters));
    object->SetExtrusion(FTemplate->Extrusion());
    object->SetFont(FTemplate->Font());
    object->FontChanged();
    object->SetHorzAdjust(FTemplate->Adjust().Horz);
    object->SetVertAdjust(vaCenter);
    // Width and height come from the glyph cache's layout walk, the one the renderer's first drawing
    // takes them from, so the text needs no drawing (and the scene none) before it is placed.
    object->SetMeasuredMetrics(TGlyphCache::Instance().Measure(object->Text(), object->Font()));
    object->Position().SetPoint(GetNewObjectPosition() + FTemplate->Position().AsAffineVector());
}

glm::vec3 TTextProjectItem::GetNewObjectPosition() const {
    const TGLSpaceText& text = *FObjects->back();
    const glm::vec3 dir = StepDirectionVector();
    const TTextBox box = TextBox(text, text.LocalMatrix());
    const glm::vec3 offset = GetAlignOffset(box, text.Adjust());
    const glm::vec3 entry = dir * static_cast<float>(-Project->Distance() / 2);
    // The distance from the origin to the edge of the drawn glyphs that leads along the direction,
    // so that the text starts wholly outside, its leading edge on the entry end. (For a direction
    // with a positive x part, measuring to the left edge would start a left-aligned text already
    // inside and a right-aligned one so far out that it is taken away before it is ever shown.)
    const glm::vec3 glyphMin = box.Min - offset, glyphMax = box.Max - offset;
    const glm::vec3 leading(dir.x < 0 ? glyphMin.x : glyphMax.x, dir.y < 0 ? glyphMin.y : glyphMax.y,
                            dir.z < 0 ? glyphMin.z : glyphMax.z);
    const glm::vec3 p = leading * dir;
    const float entryLength = glm::length(entry);
    const glm::vec3 position = text.Position().AsAffineVector();
    // A marquee without an entry end has no place to start from: the text stands at the origin.
    if (entryLength == 0.0f || !std::isfinite(entryLength)) return glm::vec3(0.0f);
    const glm::vec3 result = entry * (glm::length(p) / entryLength + 1.0f) - position;
    return IsFinite(result) ? result : glm::vec3(0.0f);
}

bool TTextProjectItem::IsLastObjectInside() {
    if (!FObjects || FObjects->empty()) return true;
    const glm::vec3 dir = StepDirectionVector();
    const TTextBox box = DrawnBox(*FObjects->back());
    const double length = glm::length((box.Max - box.Min) * dir);
    // A text too large for single precision has no finite length: growing the marquee to it would
    // leave an infinite Distance that is saved as text no loader reads.
    if (std::isfinite(length) && length > Project->Distance()) Project->SetDistance(length + 1);
    // Without a direction (or a length) nothing can travel in: the text counts as in, so that
    // the sequence goes on.
    if (IsZero(dir) || Project->Distance() == 0) return true;
    return Project->Distance() / 2 > GetBoxExtent(box, dir, true) + Project->ItemSpace;
}

bool TTextProjectItem::IsFirstObjectOutside() const {
    if (!FObjects || FObjects->empty()) return false;
    const glm::vec3 dir = StepDirectionVector();
    // Texts that cannot travel all stand at the origin: a newer one replaces the oldest.
    if (IsZero(dir)) return FObjects->size() > 1;
    const TTextBox box = DrawnBox(*FObjects->front());
    return Project->Distance() / 2 + 1 < GetBoxExtent(box, dir, false) + Project->ItemSpace;
}

TTextBox TTextProjectItem::TextBox(const TGLSpaceText& text, const glm::mat4& matrix) {
    const glm::vec3 half = glm::vec3(text.TextWidth(), text.TextHeight(), text.Extrusion()) * 0.5f;
    TTextBox box{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 local((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                              (corner & 4) ? half.z : -half.z);
        const glm::vec3 p = glm::vec3(matrix * glm::vec4(local, 1.0f));
        box.Min = glm::min(box.Min, p);
        box.Max = glm::max(box.Max, p);
    }
    return box;
}

glm::vec3 TTextProjectItem::GetAlignOffset(const TTextBox& box, const TGLTextAdjust& adjust) {
    const float width = box.Max.x - box.Min.x;
    switch (adjust.Horz) {
    case haLeft:
        return {-width / 2, 0, 0};
    case haRight:
        return {width / 2, 0, 0};
    default:
        return {0, 0, 0};
    }
}

float TTextProjectItem::GetBoxExtent(const TTextBox& box, const glm::vec3& direction, bool largest) {
    float result = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 c((corner & 1) ? box.Max.x : box.Min.x, (corner & 2) ? box.Max.y : box.Min.y,
                          (corner & 4) ? box.Max.z : box.Min.z);
        const float length = glm::length(c * direction);
        if (corner == 0 || (largest ? length > result : length < result)) result = length;
    }
    return result;
}

glm::vec3 TTextProjectItem::StepDirectionVector() const {
    return Project->StepDirection.AsAffineVector();
}

TTextBox TTextProjectItem::DrawnBox(const TGLSpaceText& text) {
    TTextBox box = TextBox(text, text.AbsoluteMatrix());
    const glm::vec3 offset = GetAlignOffset(box, text.Adjust());
    box.Min -= offset;
    box.Max -= offset;
    return box;
}

}   // namespace ovalon
