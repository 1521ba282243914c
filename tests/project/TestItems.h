#pragma once
// Minimal item kinds for exercising the base classes and the project without the real kinds.
#include <memory>
#include <string>
#include <vector>

#include "items/BaseProjectItem.h"
#include "scene/SpaceText.h"
#include "values/Exception.h"

namespace ovalon::testing {

// Records what happens to the items: "stop:<name>", "free:<name>".
inline std::vector<std::string>& ItemLog() {
    static std::vector<std::string> log;
    return log;
}

class TLoggingItem : public TBaseProjectItem {
public:
    using TBaseProjectItem::TBaseProjectItem;
    ~TLoggingItem() override { ItemLog().push_back("free:" + Name); }
    TStepResult Step(bool) override { return srRunning; }
    void Start() override { Started = true; }
    void Stop() override {
        Started = false;
        ItemLog().push_back("stop:" + Name);
    }
};

// A 3D item whose template is a 3D text it owns, as the text kinds have.
class TTemplateItem : public T3DBaseProjectItem {
public:
    TTemplateItem(TProject* project, TProjectItemType kind, const std::string& name)
        : T3DBaseProjectItem(project, kind, name), FTemplate(TGLBaseSceneObject::Create<TGLSpaceText>()) {
        SceneObject = FTemplate.get();
    }
    TStepResult Step(bool) override { return srRunning; }
    void Start() override { Started = true; }
    void Stop() override { Started = false; }

private:
    TSceneObjectPtr<TGLSpaceText> FTemplate;
};

// Fails while appending its rows, after the base rows.
class TFailingRowsItem : public TLoggingItem {
public:
    using TLoggingItem::TLoggingItem;
    void GetParameters(TItemParameters& list) override {
        TLoggingItem::GetParameters(list);
        throw Exception("cannot write " + Name);
    }
};

}   // namespace ovalon::testing
