#pragma once
// The picture item: one picture as a textured plane under the items cube. Each start fades it in
// over FadeTime ms; an ordinary picture then shows for ShowTime ms and fades out (ready as the
// fade-out begins, finished and hidden when it is over). A background picture is ready once faded
// in and finished at the step after; it stays shown, and the next background picture that fades in
// fades it out.
#include <cstdint>
#include <string>

#include "items/BaseProjectItem.h"

namespace ovalon {

class TGLPlane;

enum TPicturePhase : std::uint8_t { ppFadeIn = 0, ppShow = 1, ppFadeOut = 2, ppDone = 3 };

class TPictureProjectItem : public T3DBaseProjectItem {
public:
    // The plane: a child of the items cube (which owns it), transparency blending, texture enabled,
    // z = -1, scaled to the project's Distance, hidden. Background on, FadeTime 1000, ShowTime 5000.
    TPictureProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);

    // The 3D rows, then "Background", "FadeTime", "ShowTime", and "MaterialAlpha" again into the field.
    void LoadParameters(const TItemParameters& parameters) override;
    // The 3D rows with MaterialAlpha written from the field, then "Background", "FadeTime",
    // "ShowTime"; no "ItemRepeat".
    void GetParameters(TItemParameters& list) override;
    TStepResult Step(bool start) override;
    // Started on, counters reset; neither the clock nor the plane is touched.
    void Start() override;
    // Hides the plane; Started off.
    void Stop() override;

    // Moves StartTime (and the plane's alpha and visibility) to the beginning of a phase.
    void SetPhase(TPicturePhase phase);
    // The phase the clock gives since StartTime.
    TPicturePhase GetPhase() const;
    // The nearest background picture before this item in the project's items, walking backwards
    // and wrapping from the first to the last; never this item; null when there is none.
    TPictureProjectItem* FindPreviousBackground() const;
    // index - 1, and count - 1 in place of -1.
    static int CyclicPreviousIndex(int index, int count);

    TGLPlane* Plane() const { return FPlane; }
    // The plane's alpha (its material's diffuse alpha).
    float PlaneAlpha() const;
    void SetPlaneAlpha(double alpha);

    double MaterialAlpha = 1;   // the full alpha the fades ramp to and from
    std::int64_t StartTime = 0;   // clock reading at which the current fade-in began
    std::string LoadedPicture;   // file last loaded into the plane's texture
    std::int32_t FadeTime = 1000;   // ms
    std::int32_t ShowTime = 5000;   // ms
    std::int32_t ReadyCount = 0;
    std::int32_t DoneCount = 0;
    bool Background = true;

private:
    // The only background picture, started again while it is shown: it stays at full alpha and
    // reports ready, then finished, as after its show phase.
    bool FHolding = false;
    TGLPlane* FPlane = nullptr;   // owned by the items cube
};

}   // namespace ovalon
