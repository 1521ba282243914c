#pragma once
// The base of the three text kinds (static text, text file, feed): the template text that carries
// the look of every text the item shows, and, while the item plays, its moving texts.
//
// The marquee is a stretch of the project's Distance along its StepDirection, centred on the
// items cube's origin. Texts enter at the end that lies against the direction and leave by the
// other one. Each kind decides which text to give at which step and calls Step(text) from the
// step procedure that its repeater runs.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "items/BaseProjectItem.h"
#include "scene/SpaceText.h"

namespace ovalon {

// An axis-aligned box given by its corners.
struct TTextBox {
    glm::vec3 Min{0.0f};
    glm::vec3 Max{0.0f};
};

// The most characters one moving text shows: a longer text is cut to its first MaxTextCharacters, the
// rest dropped. No marquee shows more, and every character laid out costs memory and drawing time.
inline constexpr std::size_t MaxTextCharacters = 65536;

class TTextProjectItem : public T3DBaseProjectItem {
public:
    // Creates the template (never placed in a scene): transparency blending, texture enabled,
    // centred horizontally; everything else as a new 3D text has it.
    TTextProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);
    // A started item frees its moving texts first (Stop).
    ~TTextProjectItem() override;

    // The 3D rows, then "Extrusion", "Font", "HorizontalAlign".
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;
    // A new empty list of moving texts (an old one is freed first); Started on.
    void Start() override;
    // Frees every moving text, oldest first, and the list; Started off.
    void Stop() override;

    // The item step with the start flag stays with the kinds.
    using T3DBaseProjectItem::Step;
    // One step of the motion: moves every text by StepDirection x CurrentStep, sets out `text`
    // when it is not empty, reports ready while the newest text is in, and takes the oldest text
    // away once it has left (finished when that was the last). The item must be started.
    // Failures come wrapped as "Cannot move objects. ", "Cannot set new object. " and
    // "Cannot next or release object. ".
    TStepResult Step(const std::string& text);
    // Keeps a literal from choosing Step(bool).
    TStepResult Step(const char* text) { return Step(std::string(text ? text : "")); }

    TGLSpaceText& Template() const { return *FTemplate; }
    // The moving texts, oldest first; null while the item is not started.
    const std::vector<TGLSpaceText*>* Objects() const { return FObjects.get(); }

    // The box of a text's drawn extent: the (width, height, extrusion) box centred on the text's
    // origin, transformed by `matrix` (its local or absolute matrix), as an axis-aligned box.
    static TTextBox TextBox(const TGLSpaceText& text, const glm::mat4& matrix);
    // The offset from a centred box to the glyphs as the adjustment draws them: (-width/2,0,0)
    // for left, (width/2,0,0) for right, nothing for any other value.
    static glm::vec3 GetAlignOffset(const TTextBox& box, const TGLTextAdjust& adjust);
    // The largest (or smallest) |corner (x) direction| of the box's eight corners.
    static float GetBoxExtent(const TTextBox& box, const glm::vec3& direction, bool largest);

protected:
    // Sets a new moving text up from the template with the text's first MaxTextCharacters characters,
    // adds it to Objects (it becomes the newest), gives it the width and height its first drawing would
    // give it (measured by the glyph cache) and places it just outside the entry end.
    void AddNewObject(TGLSpaceText* object, const std::string& text);
    // The start position of the newest text, before the template's position offset is added.
    // A marquee without an entry end (Distance 0 or no direction) places it at the origin.
    glm::vec3 GetNewObjectPosition() const;
    // Entry test of the newest text (grows Distance for a text longer than the marquee); true
    // for an empty list and in a marquee without a direction.
    bool IsLastObjectInside();
    // Exit test of the oldest text; false for an empty list.
    bool IsFirstObjectOutside() const;

    // The three phases of Step, each unwrapped.
    void MoveObjects();
    void SetOutNewObject(const std::string& text);
    TStepResult NextOrReleaseObject(TStepResult result);

private:
    glm::vec3 StepDirectionVector() const;
    // The box of the drawn glyphs of a moving text under its absolute matrix.
    static TTextBox DrawnBox(const TGLSpaceText& text);

    TSceneObjectPtr<TGLSpaceText> FTemplate;
    std::unique_ptr<std::vector<TGLSpaceText*>> FObjects;
};

}   // namespace ovalon
