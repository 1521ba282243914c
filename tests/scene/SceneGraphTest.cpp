#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include "scene/Scene.h"
#include "values/Exception.h"

using namespace ovalon;

namespace {

constexpr float Eps = 1e-5f;

void ExpectVec(const glm::vec3& actual, const glm::vec3& expected, float eps = Eps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

glm::vec3 Transform(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1));
}

struct DirectionCase {
    glm::vec3 Set;
    glm::vec3 Direction;
    glm::vec3 Up;
};

}   // namespace

TEST(SceneObject, DirectionIsNormalisedAndUpKeptPerpendicular) {
    const float h = std::sqrt(0.5f);
    const DirectionCase cases[] = {
        {{0, 0, 2}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},   // zero is ignored
        {{1, 1, 0}, {h, h, 0}, {-h, h, 0}},
        {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}},   // parallel to up: right falls back to Z x Up
        {{0, -3, 0}, {0, -1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Set.x << "," << c.Set.y << "," << c.Set.z);
        TGLBaseSceneObject object;
        object.Direction().SetPoint(c.Set);
        ExpectVec(object.Direction().AsAffineVector(), c.Direction);
        ExpectVec(object.Up().AsAffineVector(), c.Up);
        EXPECT_NEAR(glm::dot(object.Direction().AsAffineVector(), object.Up().AsAffineVector()), 0, Eps);
    }
}

TEST(SceneObject, ZeroDirectionKeepsAnEarlierDirection) {
    TGLBaseSceneObject object;
    object.Direction().SetPoint(1, 0, 0);
    object.Direction().SetPoint(0, 0, 0);
    ExpectVec(object.Direction().AsAffineVector(), {1, 0, 0});
    object.Direction().SetPoint(NAN, 0, 0);
    ExpectVec(object.Direction().AsAffineVector(), {1, 0, 0});
}

TEST(SceneObject, NestedMatricesFollowChangesOfAncestors) {
    TGLScene scene;
    auto* parent = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* child = parent->AddNewChild<TGLBaseSceneObject>();
    parent->Position().SetPoint(1, 0, 0);
    parent->Scale().SetPoint(2, 2, 2);
    child->Position().SetPoint(0, 1, 0);
    ExpectVec(child->AbsolutePosition(), {1, 2, 0});

    // Turning the parent to look along +X makes its local X axis (Up x Direction) point to -Z.
    parent->Direction().SetPoint(1, 0, 0);
    ExpectVec(Transform(parent->LocalMatrix(), {1, 0, 0}), {1, 0, -2});
    child->Position().SetPoint(0, 0, 1);
    ExpectVec(child->AbsolutePosition(), {3, 0, 0});

    // The child's cached absolute matrix is rebuilt when the parent moves.
    parent->Position().SetPoint(0, 5, 0);
    ExpectVec(child->AbsolutePosition(), {2, 5, 0});
    ExpectVec(Transform(child->AbsoluteMatrix(), {0, 0, 0}), {2, 5, 0});
    ExpectVec(child->AbsoluteDirection(), {1, 0, 0});

    child->SetAbsolutePosition({0, 5, 4});
    ExpectVec(child->Position().AsAffineVector(), {-2, 0, 0});   // parent's X axis is world -Z, scaled 2
}

TEST(SceneObject, UnscaledDimensionsPerKind) {
    TGLBaseSceneObject plain;
    TGLDummyCube cube;
    cube.SetCubeSize(4);
    TGLPlane plane;
    TGLCube box;
    box.SetCubeWidth(3);
    TGLSpaceText text;
    text.SetExtrusion(0.4f);
    plain.Scale().SetPoint(7, 7, 7);   // the scale does not count
    ExpectVec(plain.AxisAlignedDimensionsUnscaled(), {0.5f, 0.5f, 0.5f});
    ExpectVec(cube.AxisAlignedDimensionsUnscaled(), {2, 2, 2});
    ExpectVec(plane.AxisAlignedDimensionsUnscaled(), {0.5f, 0.5f, 0});
    ExpectVec(box.AxisAlignedDimensionsUnscaled(), {1.5f, 0.5f, 0.5f});
    ExpectVec(text.AxisAlignedDimensionsUnscaled(), {0, 0, 0.2f});   // no metrics before a draw
}

TEST(SceneObject, RotateAbsoluteTurnsClockwiseSeenFromTheAxisTip) {
    TGLBaseSceneObject object;
    object.RotateAbsolute({0, 1, 0}, 90);
    ExpectVec(object.Direction().AsAffineVector(), {-1, 0, 0});
    ExpectVec(object.Up().AsAffineVector(), {0, 1, 0});
    object.RotateAbsolute({0, 1, 0}, -180);
    ExpectVec(object.Direction().AsAffineVector(), {1, 0, 0});
    object.RotateAbsolute({1, 0, 0}, 90);   // the up vector turns with it
    ExpectVec(object.Up().AsAffineVector(), {0, 0, -1});
    ExpectVec(object.Direction().AsAffineVector(), {1, 0, 0});

    // The axis is in world coordinates even under a turned parent.
    TGLScene scene;
    auto* parent = scene.Objects().AddNewChild<TGLBaseSceneObject>();
    parent->Direction().SetPoint(1, 0, 0);   // parent's +Z now points along world +X
    auto* child = parent->AddNewChild<TGLBaseSceneObject>();
    child->RotateAbsolute({0, 1, 0}, 90);   // world +X turns to world +Z
    ExpectVec(child->AbsoluteDirection(), {0, 0, 1});
}

TEST(Camera, PerspectiveFollowsFocalLengthAndViewportSize) {
    TGLCamera camera;
    // near = 2 * 50 * 96 / (25.4 * 800)
    EXPECT_NEAR(camera.NearPlane(800, 600), 9600.0f / 20320.0f, 1e-6f);
    EXPECT_NEAR(camera.FarPlane(800, 600), 9600.0f / 20320.0f + 100, 1e-4f);
    // An object of size 1 at distance 5 is about 378 / 5 pixels tall whatever the window size.
    TGLScene scene;
    auto* cam = scene.Cameras().AddNewChild<TGLCamera>();
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    cam->Position().SetPoint(0, 0, 5);
    cam->SetTargetObject(target);
    for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 1024}, std::pair{256, 256}}) {
        glm::vec3 top, bottom;
        ASSERT_TRUE(cam->WorldToScreen({0, 0.5f, 0}, w, h, top));
        ASSERT_TRUE(cam->WorldToScreen({0, -0.5f, 0}, w, h, bottom));
        EXPECT_NEAR(top.y - bottom.y, 96.0f * 4 * 50 / 25.4f / 2 / 5 * 1.0f, 0.5f) << w << "x" << h;
        EXPECT_NEAR((top.x), w / 2.0f, 1e-3f);
    }
    // The line of sight through the centre runs from the camera to the target.
    TGLRay ray = cam->ScreenToRay(400, 300, 800, 600);
    ExpectVec(ray.Direction, {0, 0, -1});
    glm::vec3 hit;
    ASSERT_TRUE(IntersectRayPlane(ray, {0, 0, 0}, {0, 0, 1}, hit));
    ExpectVec(hit, {0, 0, 0}, 1e-4f);
    EXPECT_FALSE(IntersectRayPlane(ray, {0, 0, 0}, {1, 0, 0}, hit));
}

TEST(Camera, OrbitKeepsTheDistanceAndTheSenses) {
    TGLScene scene;
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    target->Position().SetPoint(1, 1, 1);
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    camera->SetTargetObject(target);
    camera->Position().SetPoint(1, 1, 6);

    camera->MoveAroundTarget(0, 90);   // positive turn from +Z goes towards +X
    ExpectVec(camera->AbsolutePosition(), {6, 1, 1}, 1e-4f);
    camera->MoveAroundTarget(0, -90);
    ExpectVec(camera->AbsolutePosition(), {1, 1, 6}, 1e-4f);

    camera->MoveAroundTarget(30, 0);   // positive pitch goes towards -Up
    glm::vec3 p = camera->AbsolutePosition() - glm::vec3(1, 1, 1);
    EXPECT_NEAR(glm::length(p), 5, 1e-4f);
    EXPECT_NEAR(p.y, -5 * std::sin(glm::radians(30.0f)), 1e-4f);

    camera->MoveAroundTarget(500, 17);   // the angle to the up vector stays within 0.025 and pi - 0.025
    p = camera->AbsolutePosition() - glm::vec3(1, 1, 1);
    EXPECT_NEAR(glm::length(p), 5, 1e-4f);
    EXPECT_NEAR(std::acos(glm::dot(p / 5.0f, glm::vec3(0, 1, 0))), glm::pi<float>() - 0.025f, 1e-3f);
    ExpectVec(camera->Up().AsAffineVector(), {0, 1, 0});   // only the position changes
}

TEST(Camera, TargetIsClearedWhenTheTargetDies) {
    TGLScene scene;
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    camera->SetTargetObject(target);
    target->FreeFromParent();
    EXPECT_EQ(camera->TargetObject(), nullptr);
    EXPECT_EQ(scene.Objects().Count(), 0);
    camera->MoveAroundTarget(10, 10);   // around the origin now; must not touch the freed target
}

TEST(Color, WindowsColourValues) {
    struct Case {
        TColor Win;
        glm::vec4 Vector;
    } cases[] = {
        {0x000000, {0, 0, 0, 1}}, {0x0000FF, {1, 0, 0, 1}},          {0xFF0000, {0, 0, 1, 1}},
        {0x00FF00, {0, 1, 0, 1}}, {0xCCCCCC, {0.8f, 0.8f, 0.8f, 1}},
    };
    for (const auto& c : cases) {
        glm::vec4 v = ConvertWinColor(c.Win);
        EXPECT_NEAR(v.r, c.Vector.r, 1e-6f);
        EXPECT_NEAR(v.g, c.Vector.g, 1e-6f);
        EXPECT_NEAR(v.b, c.Vector.b, 1e-6f);
        EXPECT_EQ(v.a, 1.0f);
        EXPECT_EQ(ConvertColorVector(v), c.Win);
    }
    // High byte ignored; channels rounded half to even; alpha dropped; out-of-range clamped.
    EXPECT_EQ(ConvertWinColor(0x12000000u), glm::vec4(0, 0, 0, 1));
    // 0.5 is 127.5 exactly and goes to the even 128; 126.5/255 is a hair above the half as a float.
    const glm::vec4 halves(0.5f, 126.5 / 255, 0.5f, 0.1f);
    EXPECT_EQ(ConvertColorVector(halves), 0x807F80u);
    const glm::vec4 outside(2, -1, NAN, 1);
    EXPECT_EQ(ConvertColorVector(outside), 0x0000FFu);

    TGLColor color;
    color.SetColor(0.2f, 0.4f, 0.6f, 0.5f);
    color.SetAsWinColor(0x0000FF);
    EXPECT_EQ(color.Color(), glm::vec4(1, 0, 0, 1));
}

TEST(Material, DefaultsAndTextureLoading) {
    TGLSceneObject object;
    const TGLMaterial& m = object.Material();
    EXPECT_EQ(m.FrontProperties().Diffuse.Color(), glm::vec4(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(m.FrontProperties().Ambient.Color(), glm::vec4(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(m.FrontProperties().Diffuse.AsWinColor(), 0xCCCCCCu);
    EXPECT_EQ(m.BlendingMode(), bmOpaque);
    EXPECT_TRUE(m.Texture().Disabled());

    TGLTextureImage& image = object.Material().Texture().Image();
    image.SetImage({1, 1, {1, 2, 3, 4}});
    std::uint64_t version = image.ImageVersion();
    EXPECT_FALSE(image.IsEmpty());
    // A picture that cannot be loaded empties the image and passes the loader's failure on.
    TGLTextureImage::SetPictureLoader(
        [](const std::string& name) -> TGLBitmap { throw Exception("Could not open file: " + name); });
    try {
        image.LoadFromFile("/nonexistent/picture.bmp");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Could not open file: /nonexistent/picture.bmp");
    }
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_NE(image.ImageVersion(), version);
    TGLTextureImage::SetPictureLoader([](const std::string&) {
        return TGLBitmap{2, 1, std::vector<std::uint8_t>(8, 9)};
    });
    image.LoadFromFile("any.bmp");
    EXPECT_EQ(image.Width(), 2);
    image.SetImage({4, 4, {1, 2, 3}});   // too few pixels for its size: refused as empty
    EXPECT_TRUE(image.IsEmpty());
    TGLTextureImage::SetPictureLoader(nullptr);   // back to the default loader
}

// One owner for every object: its parent, or at the top one TSceneObjectPtr. No pointer but the graph's
// own can claim an object (and a delete of one does not compile).
static_assert(!std::is_constructible_v<TSceneObjectPtr<TGLPlane>, TGLPlane*>);
static_assert(!std::is_default_constructible_v<TSceneObjectDeleter>);

TEST(SceneTree, OwnershipMovesAndRemovals) {
    TGLScene scene;
    auto* a = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* b = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* text = a->AddNewChild<TGLSpaceText>();
    EXPECT_EQ(text->Scene(), &scene);
    EXPECT_EQ(a->Child(0), text);
    try {
        a->Child(5);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }

    a->Position().SetPoint(3, 0, 0);
    text->MoveTo(b);
    EXPECT_EQ(text->Parent(), b);
    EXPECT_EQ(a->Count(), 0);
    ExpectVec(text->AbsolutePosition(), {0, 0, 0});   // now placed under b

    TSceneObjectPtr<TGLBaseSceneObject> owned = text->TakeOut();
    EXPECT_EQ(owned.get(), text);
    EXPECT_EQ(text->Parent(), nullptr);
    EXPECT_EQ(text->Scene(), nullptr);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_FALSE(text->TakeOut()) << "an object without a parent is its owner's already";
    text->MoveTo(a);   // an object without a parent is added, not moved
    EXPECT_EQ(text->Parent(), nullptr);
    EXPECT_EQ(a->AddChild(std::move(owned)), text);
    EXPECT_EQ(text->Parent(), a);
    EXPECT_EQ(text->Scene(), &scene);
}

TEST(SceneTree, MovingIntoItsOwnSubtreeIsRefused) {
    TGLScene scene;
    auto* top = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* child = top->AddNewChild<TGLDummyCube>();
    auto* grandchild = child->AddNewChild<TGLPlane>();
    for (TGLBaseSceneObject* into : std::vector<TGLBaseSceneObject*>{top, child, grandchild}) {
        top->MoveTo(into);
        EXPECT_EQ(top->Parent(), &scene.Objects());
        EXPECT_EQ(scene.Objects().Count(), 1);
        EXPECT_EQ(grandchild->Parent(), child);
        EXPECT_EQ(child->Parent(), top);
    }
    grandchild->MoveTo(top);   // upwards is fine
    EXPECT_EQ(grandchild->Parent(), top);
    EXPECT_EQ(top->Count(), 2);
}

TEST(SceneTree, AddingAnOwnedObjectOrAnAncestorIsRefused) {
    TGLScene scene;
    auto* a = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* b = a->AddNewChild<TGLDummyCube>();
    auto* other = scene.Objects().AddNewChild<TGLDummyCube>();
    const TSceneObjectDeleter deleter = other->TakeOut().get_deleter();
    // Copying the graph's deleter is the one way to make a second owner of an object; AddChild still
    // refuses such a pointer, and the object stays with its parent.
    const auto refused = [&](TGLBaseSceneObject* parent, TGLBaseSceneObject* object, const char* message) {
        try {
            parent->AddChild(TSceneObjectPtr<TGLBaseSceneObject>(object, deleter));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    refused(&scene.Objects(), b, "Cannot add a scene object that has a parent");
    refused(b, a, "Cannot add a scene object to its own subtree");
    refused(b, b, "Cannot add a scene object to its own subtree");
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(a->Parent(), &scene.Objects());
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(scene.Objects().Count(), 1);
}

// A top object without a parent, given to a member of its own subtree, stays with its owner whole and
// usable (neither freed nor let go), and can still be added where it may go.
TEST(SceneTree, ATopObjectRefusedIntoItsOwnSubtreeStaysWithItsOwner) {
    TGLScene scene;
    TSceneObjectPtr<TGLDummyCube> top = TGLBaseSceneObject::Create<TGLDummyCube>();
    auto* child = top->AddNewChild<TGLDummyCube>();
    auto* grandchild = child->AddNewChild<TGLPlane>();
    TGLDummyCube* const object = top.get();
    for (TGLBaseSceneObject* into : std::vector<TGLBaseSceneObject*>{object, child, grandchild}) {
        try {
            into->AddChild(std::move(top));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Cannot add a scene object to its own subtree");
        }
        ASSERT_EQ(top.get(), object);
        EXPECT_EQ(top->Parent(), nullptr);
        EXPECT_EQ(top->Child(0), child);
        EXPECT_EQ(grandchild->Parent(), child);
    }
    top->Position().SetPoint(1, 2, 3);
    EXPECT_EQ(scene.Objects().AddChild(std::move(top)), object);
    EXPECT_FALSE(top);
    EXPECT_EQ(object->Parent(), &scene.Objects());
    EXPECT_EQ(grandchild->Scene(), &scene);
    ExpectVec(grandchild->AbsolutePosition(), {1, 2, 3});
}

TEST(SceneTree, ObjectsAreFreedThroughTheirParentWithTheirSubtree) {
    struct Counted : TGLBaseSceneObject {
        explicit Counted(int* alive) : Alive(alive) { ++*Alive; }
        ~Counted() override { --*Alive; }
        int* Alive;
    };
    int alive = 0;
    TGLScene scene;
    auto* b = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* c = b->AddNewChild<Counted>(&alive);
    c->AddNewChild<Counted>(&alive)->AddNewChild<Counted>(&alive);
    b->AddNewChild<Counted>(&alive);
    EXPECT_EQ(alive, 4);
    c->FreeFromParent();   // leaves its parent and frees its children
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(b->Count(), 1);
    b->DeleteChildren();
    EXPECT_EQ(alive, 0);
    {
        TSceneObjectPtr<Counted> top = TGLBaseSceneObject::Create<Counted>(&alive);
        top->AddNewChild<Counted>(&alive);
        top->FreeFromParent();   // no parent: its owner frees it
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

namespace {
struct RecordingListener : TGLSceneListener {
    int Changes = 0;
    std::vector<TGLBaseSceneObject*> Gone;
    bool SceneGone = false;
    void SceneChanged() override { ++Changes; }
    void ObjectDestroying(TGLBaseSceneObject* o) override { Gone.push_back(o); }
    void SceneDestroying() override { SceneGone = true; }
};

struct CountingObject : TGLBaseSceneObject {
    double Delta = 0, Time = 0;
    int Calls = 0;
    void DoProgress(double d, double t) override {
        Delta = d;
        Time = t;
        ++Calls;
    }
};
}   // namespace

TEST(Scene, NotifiesListenersAndRunsProgress) {
    RecordingListener listener;
    {
        TGLScene scene;
        scene.AddListener(&listener);
        auto* object = scene.Objects().AddNewChild<CountingObject>();
        auto* camera = scene.Cameras().AddNewChild<CountingObject>();
        int before = listener.Changes;
        object->Position().SetX(2);
        object->SetVisible(false);
        EXPECT_EQ(listener.Changes, before + 2);

        scene.Progress(0.25, 3.0);
        EXPECT_EQ(object->Calls, 1);
        EXPECT_EQ(camera->Calls, 1);
        EXPECT_DOUBLE_EQ(object->Delta, 0.25);
        EXPECT_DOUBLE_EQ(scene.CurrentTime(), 3.0);

        auto owned = object->TakeOut();   // leaving the scene counts as gone for its listeners
        ASSERT_EQ(listener.Gone.size(), 1u);
        EXPECT_EQ(listener.Gone[0], object);
    }
    EXPECT_TRUE(listener.SceneGone);
}

TEST(Scene, LightsUnderObjectsAndUnderCamerasShine) {
    TGLScene scene;
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* own = target->AddNewChild<TGLLightSource>();
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    auto* carried = camera->AddNewChild<TGLLightSource>();   // a light that travels with the camera
    std::vector<const TGLLightSource*> expected{own, carried};
    EXPECT_EQ(scene.Lights(), expected);
}

TEST(SpaceText, MetricsAreDroppedWhenTextOrFontChange) {
    TGLSpaceText text;
    EXPECT_EQ(text.Font().Name, "Arial");
    EXPECT_EQ(text.Font().Size, 8);
    EXPECT_EQ(text.Adjust().Horz, haLeft);
    EXPECT_EQ(text.Adjust().Vert, vaBaseLine);
    EXPECT_EQ(text.TextWidth(), 0);
    text.SetMeasuredMetrics({4, 0.7f, 0.2f, 1});
    EXPECT_EQ(text.TextWidth(), 4);
    EXPECT_EQ(text.TextHeight(), 0.7f);
    text.FontChanged();
    EXPECT_EQ(text.TextWidth(), 0);
    text.SetMeasuredMetrics({4, 0.7f, 0.2f, 1});
    text.SetFont(text.Font());   // even an equal font counts as a change
    EXPECT_EQ(text.TextHeight(), 0);
    text.SetMeasuredMetrics({4, 0.7f, 0.2f, 1});
    text.SetText("other");
    EXPECT_EQ(text.TextWidth(), 0);
}
