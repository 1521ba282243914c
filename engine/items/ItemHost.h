#pragma once
// What an item sees of the project it belongs to: the marquee's length and spacing, the step of the current
// tick, the items cube its objects hang under, the off-screen viewer that gives new texts their outlines,
// and the project's item list. The project is the one host; the items never depend on it directly.
#include "items/BaseProjectItem.h"
#include "scene/Coordinates.h"

#include <string>

namespace ovalon {

class TGLDummyCube;
class TGLMemoryViewer;

class TItemHost : public IParameterOwner {
public:
    // The marquee's half-length; texts leave at its far end.
    virtual double Distance() const = 0;
    virtual void SetDistance(double value) = 0;
    virtual TGLMemoryViewer* MemoryViewer() const = 0;
    // The folder of the host's project file, where the items' relative file names are looked for when the
    // current folder has no such file (platform/FileLocation.h); empty for none.
    virtual std::string FileFolder() const { return {}; }

    double ItemSpace = 0.2;   // space between consecutive texts
    double CurrentStep = 0;   // length of the current step; written by the player on every tick
    TGLCoordinates StepDirection{-1, 0, 0};   // direction in which texts travel
    TGLDummyCube* ItemsCube = nullptr;   // owned by the host's scene
    // The items in play order; owned by this list.
    TProjectItems Items;

protected:
    ~TItemHost() override = default;
};

}   // namespace ovalon
