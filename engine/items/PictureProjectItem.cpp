/*
 * Plays one picture on a textured plane, timed by a millisecond clock. Step takes the phase from
 * GetPhase, which measures time since StartTime, or fixes it at ppShow for a held background.
 * SetPhase back-dates StartTime so that GetPhase lands in the phase asked for. ReadyCount and
 * DoneCount count steps in the phases that matter, and only a count of exactly 1 becomes a ready
 * or finished result, so each is reported once per pass. While a background picture fades in, it
 * fades out the previous background found by FindPreviousBackground.
 */
#include "items/PictureProjectItem.h"

#include "items/ItemRows.h"
#include "platform/Clock.h"
#include "platform/FileLocation.h"
#include "items/ItemHost.h"
#include "values/ValueTexts.h"

namespace ovalon {

TPictureProjectItem::TPictureProjectItem(TItemHost* project, TProjectItemType itemType,
                                         const std::string& name)
    : T3DBaseProjectItem(project, itemType, name) {
    FPlane = Project->ItemsCube->AddNewChild<TGLPlane>();
    SceneObject = FPlane;
    FPlane->Material().SetBlendingMode(bmTransparency);
    FPlane->Material().Texture().SetEnabled(true);
    FPlane->Position().SetZ(-1);
    const auto distance = static_cast<float>(Project->Distance());
    FPlane->Scale().SetPoint(distance, distance, distance);
    FPlane->SetVisible(false);
    FPlane->SetBackdrop(Background);
    // The material's alpha at construction becomes the full alpha that the fades ramp to.
    MaterialAlpha = PlaneAlpha();
}

void TPictureProjectItem::LoadParameters(const TItemParameters& parameters) {
    T3DBaseProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "Background"))
        Background = TextToBoolean(row->Value) != 0;
    // Applied even when no row was found, so after a load the plane matches the field.
    FPlane->SetBackdrop(Background);
    if (const TItemParameter* row = parameters.Find(Name, "FadeTime")) FadeTime = TextToInt(row->Value);
    if (const TItemParameter* row = parameters.Find(Name, "ShowTime")) ShowTime = TextToInt(row->Value);
    if (const TItemParameter* row = parameters.Find(Name, "MaterialAlpha"))
        MaterialAlpha = TextToFloat(row->Value);
}

void TPictureProjectItem::GetParameters(TItemParameters& list) {
    T3DBaseProjectItem::GetParameters(list);
    list.Add("Background", BooleanToText(Background ? 1 : 0), "Picture",
             "Enable is you want to use the picture as background. The ShowTime is ignored with if you use "
             "this "
             "parameter",
             ptBoolean, Name)
        .Owner = Project;
    list.Add("FadeTime", IntToText(FadeTime), "Picture", "Specify the fade time in milliseconds", ptNumber,
             Name)
        .Owner = Project;
    list.Add("ShowTime", IntToText(ShowTime), "Picture",
             "Specify the show time in milliseconds. This parameter used if only the Background mode is "
             "disabled.",
             ptNumber, Name)
        .Owner = Project;
    // The stored alpha, not the momentary one of a fade.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (SameTextAZ(list[i].Section, Name) && SameTextAZ(list[i].Name, "MaterialAlpha")) {
            list[i].Value = FloatToShortText(MaterialAlpha);
            break;
        }
    // Step runs without a repeater, so an ItemRepeat row would have no effect here.
    RemoveRow(list, Name, "ItemRepeat");
}

float TPictureProjectItem::PlaneAlpha() const {
    return FPlane->Material().FrontProperties().Diffuse.Alpha();
}

void TPictureProjectItem::SetPlaneAlpha(double alpha) {
    FPlane->Material().FrontProperties().Diffuse.SetAlpha(static_cast<float>(alpha));
}

void TPictureProjectItem::Start() {
    Started = true;
    ReadyCount = 0;
    DoneCount = 0;
}

void TPictureProjectItem::Stop() {
    FPlane->SetVisible(false);
    Started = false;
}

void TPictureProjectItem::SetPhase(TPicturePhase phase) {
    const std::int64_t now = MillisecondClock();
    switch (phase) {
    case ppFadeIn:
        StartTime = now;
        SetPlaneAlpha(0);
        FPlane->SetVisible(true);
        break;
    case ppShow:
        StartTime = now - FadeTime;
        SetPlaneAlpha(MaterialAlpha);
        FPlane->SetVisible(true);
        break;
    case ppFadeOut:
        // Back-dating puts the clock at the start of the phase: with FadeTime 1000 and ShowTime
        // 5000, StartTime goes 6000 ms back, and GetPhase finds 6000 - 1000 - 5000 = 0 < 1000,
        // which is fade-out.
        StartTime = now - FadeTime - ShowTime;
        SetPlaneAlpha(MaterialAlpha);
        FPlane->SetVisible(true);
        break;
    case ppDone:
        StartTime = now - std::int64_t{FadeTime} - ShowTime - FadeTime;
        SetPlaneAlpha(0);
        FPlane->SetVisible(false);
        break;
    }
}

TPicturePhase TPictureProjectItem::GetPhase() const {
    // The phases follow one another back to back: with FadeTime 1000 and ShowTime 5000, e = 3000
    // gives 2000 < 5000, which is show, while e = 7000 passes all three tests and gives ppDone. A
    // FadeTime of 0 or less leaves both fade phases empty.
    const std::int64_t e = MillisecondClock() - StartTime;
    if (e < FadeTime) return ppFadeIn;
    if (e - FadeTime < ShowTime) return ppShow;
    if (e - FadeTime - ShowTime < FadeTime) return ppFadeOut;
    return ppDone;
}

int TPictureProjectItem::CyclicPreviousIndex(int index, int count) {
    return index - 1 < 0 ? count - 1 : index - 1;
}

TPictureProjectItem* TPictureProjectItem::FindPreviousBackground() const {
    const TProjectItems& items = Project->Items;
    const int count = items.Count();
    int index = items.IndexOf(this);
    // At most count - 1 steps back, so the walk wraps once and stops before coming back to this
    // item; with items [A background, B, this], it checks B, then returns A.
    for (int i = 0; i < count - 1; ++i) {
        index = CyclicPreviousIndex(index, count);
        if (index < 0 || index >= count) break;   // not in the list: nothing is "before" it
        auto* picture = dynamic_cast<TPictureProjectItem*>(items.GetItem(index));
        if (picture && picture != this && picture->Background) return picture;
    }
    return nullptr;
}

TStepResult TPictureProjectItem::Step(bool start) {
    if (!Started) Start();
    const std::int64_t now = MillisecondClock();
    if (start) {
        // A background stands behind the pictures and texts placed at its depth (new items all stand at
        // one depth). Taken again as each pass begins, since the flag is a field that anyone may set.
        FPlane->SetBackdrop(Background);
        TPictureProjectItem* previous = Background ? FindPreviousBackground() : nullptr;
        ReadyCount = 0;
        DoneCount = 0;
        // A fresh fade-in, unless this is a background with no other background before it and its
        // plane is already shown; that case is held at full alpha instead of fading in again from
        // zero.
        if (!Background || previous || !FPlane->Visible()) {
            FHolding = false;
            SetPhase(ppFadeIn);
            // The texture is loaded only when the file name has changed since the last load, so
            // repeated passes reuse the loaded picture.
            if (TexturePictureFileName != LoadedPicture) {
                FPlane->Material().Texture().Image().LoadFromFile(ResolveProjectFileName(
                    TexturePictureFileName, Project ? Project->FileFolder() : std::string()));
                LoadedPicture = TexturePictureFileName;
            }
            // With FadeTime 0 or less, GetPhase never returns a fade phase, so the alphas the fade
            // branches would reach are set here instead.
            if (FadeTime <= 0) {
                // No fade: shown at once, and the previous background is gone at once.
                SetPlaneAlpha(MaterialAlpha);
                if (previous) previous->SetPlaneAlpha(0);
            }
        } else {
            FHolding = true;
            SetPlaneAlpha(MaterialAlpha);
        }
    }

    // A held background stays in ppShow: its first step reports ready and its second reports
    // finished.
    const TPicturePhase phase = FHolding ? ppShow : GetPhase();
    const double e = static_cast<double>(now - StartTime);
    switch (phase) {
    case ppFadeIn:
        // A linear ramp: FadeTime 1000, e 250 and MaterialAlpha 0.8 give 0.2, while the previous
        // background drops to 75% of its own alpha.
        SetPlaneAlpha(e / FadeTime * MaterialAlpha);
        if (Background)
            if (TPictureProjectItem* previous = FindPreviousBackground())
                previous->SetPlaneAlpha((1 - e / FadeTime) * previous->MaterialAlpha);
        break;
    case ppShow:
        if (Background) {
            // A background is ready at its first show step and finished at the next; an ordinary
            // picture only waits while it is shown.
            if (ReadyCount == 0)
                ReadyCount = 1;
            else
                ++DoneCount;
        }
        break;
    case ppFadeOut:
        SetPlaneAlpha((1 - (e - FadeTime - ShowTime) / FadeTime) * MaterialAlpha);
        // ReadyCount is 1 only at the first fade-out step, so ready is reported once, as the
        // fade-out begins.
        ++ReadyCount;
        break;
    case ppDone:
        // Without a fade the fade-out takes no time: ready (the picture gone) and then finished.
        if (FadeTime <= 0 && ReadyCount == 0) {
            ReadyCount = 1;
            SetPlaneAlpha(0);
        } else {
            ++DoneCount;
        }
        break;
    }

    TStepResult result = srRunning;
    if (ReadyCount == 1) result = srReadyForNext;
    // A background plane stays visible after it finishes; the next background's fade-in fades it
    // out.
    if (DoneCount == 1) {
        result = srFinished;
        if (!Background) FPlane->SetVisible(false);
    }
    return result;
}

}   // namespace ovalon
