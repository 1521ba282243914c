// The coordinate picker in a real X server (the test command runs under Xvfb); skipped without one.
// The modal dialog is driven from a timer that waits until it shows, then types, drags and clicks.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "studio/XYZEditForm.h"
#include "support/DisplayKeys.h"
#include "values/Exception.h"
#include "values/ValueTexts.h"

using namespace ovalon;

namespace {

bool HaveDisplay = false;

// A project's camera: on its own scene, aimed at a target at the origin.
struct ProjectCamera {
    explicit ProjectCamera(const glm::vec3& position) {
        auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
        camera = scene.Cameras().AddNewChild<TGLCamera>();
        camera->SetTargetObject(target);
        camera->Position().SetPoint(position);
    }
    TGLScene scene;
    TGLCamera* camera = nullptr;
};

std::string Text(QLineEdit* edit) {
    return edit->text().toStdString();
}

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// What the view shows, worked out from the camera's optics alone: a pixel at the view's centre
// looks along the line to the target, and each pixel off it turns the line by
// 25.4 / (2 * focal length * 96) units per unit of distance.
struct ViewGeometry {
    ViewGeometry(TGLCamera& camera, QWidget* view)
        : Eye(camera.AbsolutePosition()), W(view->width()), H(view->height()) {
        Forward = glm::normalize(-Eye);
        Right = glm::normalize(glm::cross(Forward, camera.AbsoluteUp()));
        Up = glm::cross(Right, Forward);
        PerPixel = 25.4f / (2 * camera.FocalLength() * 96);
    }
    glm::vec3 Ray(QPoint p) const {
        return Forward + (static_cast<float>(p.x()) - W / 2.0f) * PerPixel * Right +
               (H / 2.0f - static_cast<float>(p.y())) * PerPixel * Up;
    }
    // The point under p on the plane through point with the given normal.
    glm::vec3 OnPlane(QPoint p, const glm::vec3& point, const glm::vec3& normal) const {
        glm::vec3 ray = Ray(p);
        return Eye + ray * (glm::dot(point - Eye, normal) / glm::dot(ray, normal));
    }
    QPoint Pixel(const glm::vec3& world) const {
        glm::vec3 v = world - Eye;
        float depth = glm::dot(v, Forward);
        return {static_cast<int>(std::lround(W / 2.0f + glm::dot(v, Right) / (depth * PerPixel))),
                static_cast<int>(std::lround(H / 2.0f - glm::dot(v, Up) / (depth * PerPixel)))};
    }
    glm::vec3 Eye, Forward, Right, Up;
    float PerPixel;
    int W, H;
};

class XYZEditFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay) GTEST_SKIP() << "no X display";
        form = std::make_unique<TXYZEditForm>();
        form->OnError = [this](const std::string& message) { errors.push_back(message); };
    }

    // Opens the dialog on value and runs action while it shows; the action ends it. A dialog
    // still open afterwards is cancelled, so that a failing check cannot hang the test.
    std::string Edit(const TGLCamera& camera, int kind, const std::string& value,
                     const std::function<void()>& action) {
        std::string result = "(untouched)";
        bool shown = false;
        QTimer::singleShot(0, form.get(), [&] {
            // Active, so that focus moves for real (a button that had the focus in the last use
            // is the default until it loses it).
            shown = QTest::qWaitFor([&] { return form->isVisible(); }, 5000) &&
                    QTest::qWaitForWindowExposed(form.get()) && QTest::qWaitForWindowActive(form.get());
            if (shown) action();
            if (form->isVisible()) form->reject();
        });
        form->EditCoordinates(camera, kind, "Direction of Text", "Type a 3D direction coordinates:", value,
                              result);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(form->isVisible());
        return result;
    }

    QPoint Centre() const {
        return {form->GLSceneViewer()->width() / 2, form->GLSceneViewer()->height() / 2};
    }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers) {
        QWidget* view = form->GLSceneViewer();
        QMouseEvent event(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }
    // Presses at the first point, moves through the others and releases at the last.
    void Drag(const std::vector<QPoint>& points, Qt::KeyboardModifiers modifiers,
              Qt::MouseButton button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, points.front(), button, button, modifiers);
        for (std::size_t i = 1; i < points.size(); ++i)
            Mouse(QEvent::MouseMove, points[i], Qt::NoButton, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, points.back(), button, Qt::NoButton, modifiers);
    }

    // The cube is drawn lit around the pixel where the world point lies.
    void ExpectCubeDrawnAt(const ViewGeometry& view, const glm::vec3& centre) {
        QImage frame = form->GLSceneViewer()->grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        QPoint p = view.Pixel(centre);
        for (QPoint offset : {QPoint(0, 0), QPoint(-6, -6), QPoint(6, 6), QPoint(-6, 6), QPoint(6, -6)}) {
            QPoint q = p + offset;
            ASSERT_TRUE(frame.rect().contains(q)) << q.x() << "," << q.y();
            EXPECT_GT(qGray(frame.pixel(q)), 100) << "at " << q.x() << "," << q.y();
        }
    }

    std::unique_ptr<TXYZEditForm> form;
    std::vector<std::string> errors;
};

enum TEnd { Ok, Cancel, Escape };

struct TEditCase {
    const char* name;
    int kind;
    const char* value;
    std::vector<const char*> typed;   // per edit; null leaves the edit as it shows
    bool set;   // Enter in the Z edit, which presses the default button Set
    TEnd end;
    std::vector<const char*> shown;   // the edits just before the dialog closes
    const char* result;
};

}   // namespace

TEST_F(XYZEditFormTest, LayoutBeforeTheFirstUse) {
    EXPECT_EQ(form->GroupBox()->title(), "Edit the values");
    for (QLineEdit* edit : {form->XEdit(), form->YEdit(), form->ZEdit()}) EXPECT_EQ(Text(edit), "0");
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    EXPECT_EQ(form->TrackBar()->orientation(), Qt::Vertical);
    EXPECT_EQ(form->TrackBar()->minimum(), 1);
    EXPECT_EQ(form->TrackBar()->maximum(), 20);
    EXPECT_EQ(form->TrackBar()->value(), 1);
    EXPECT_TRUE(form->SetButton()->isDefault());
    // The scene as designed: the arrow's own sizes, thin axes, a half-unit cube, the camera at +6.
    EXPECT_EQ(form->GLArrowLine().Height(), 0.5f);
    EXPECT_EQ(form->GLArrowLine().TopArrowHeadHeight(), 0.5f);
    EXPECT_EQ(form->GLArrowLine().TopArrowHeadRadius(), 0.2f);
    EXPECT_EQ(form->ZLine().BottomRadius(), 0.02f);
    EXPECT_EQ(form->ZLine().TopArrowHeadRadius(), 0.08f);
    ExpectNear(form->ZLine().Position().AsAffineVector(), {0, 0, 0.5f});
    ExpectNear(form->XLine().Up().AsAffineVector(), {0, 0, -1});
    EXPECT_EQ(form->GLCube().CubeWidth(), 0.5f);
    ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 0, 6});
    EXPECT_EQ(form->GLCamera().TargetObject(), &form->GLDummyCube());
    EXPECT_EQ(form->GLLightSource().Parent(), &form->GLCamera());

    // Anchors: the view and the group box grow with the window, the buttons keep to its corner.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect ok = form->OkButton()->geometry();
    const QSize view = form->GLSceneViewer()->size();
    const QSize box = form->GroupBox()->size();
    form->resize(form->size() + QSize(100, 50));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->OkButton()->geometry() == ok.translated(100, 50); }, 5000));
    EXPECT_EQ(form->GLSceneViewer()->size(), view + QSize(100, 50));
    EXPECT_EQ(form->GroupBox()->size(), box + QSize(100, 50));
    EXPECT_EQ(form->XEdit()->pos(), QPoint(32, 32));
    form->hide();
}

TEST_F(XYZEditFormTest, ValuesShownTypedAndReturned) {
    const std::vector<TEditCase> cases = {
        {"a direction shows as a unit vector", 4, "0,2,0", {}, false, Ok, {"0", "1", "0"}, "0,1,0"},
        {"cancel gives the value back", 4, "0,2,0", {}, false, Cancel, {"0", "1", "0"}, "0,2,0"},
        {"escape gives the value back", 6, "2,3,4", {}, false, Escape, {"2", "3", "4"}, "2,3,4"},
        {"a zero direction becomes +Z", 4, "0,0,0", {}, false, Ok, {"0", "0", "1"}, "0,0,1"},
        {"set normalises a typed direction",
         4,
         "0,2,0",
         {"1", "1", "0"},
         true,
         Ok,
         {"0.707", "0.707", "0"},
         "0.707,0.707,0"},
        {"a typed zero direction becomes +Z",
         4,
         "1,0,0",
         {"0", "0", "0"},
         true,
         Ok,
         {"0", "0", "1"},
         "0,0,1"},
        {"text not applied with set does not count",
         4,
         "0,2,0",
         {"5", "5", "5"},
         false,
         Ok,
         {"5", "5", "5"},
         "0,1,0"},
        {"an emptied edit becomes 0", 5, "1,2,3", {"", nullptr, nullptr}, true, Ok, {"0", "2", "3"}, "0,2,3"},
        {"a position opens with three digits",
         5,
         "1.23456,-0.5,1000",
         {},
         false,
         Ok,
         {"1.23", "-0.5", "1E003"},
         "1.23,-0.5,1E003"},
        {"a size is set as typed",
         6,
         "1,1,1",
         {"2", " 0.5 ", "3e-1"},
         true,
         Ok,
         {"2", "0.5", "0.3"},
         "2,0.5,0.3"},
    };
    ProjectCamera project({0, 0, 5});
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        std::string result = Edit(*project.camera, c.kind, c.value, [&] {
            QLineEdit* edits[3] = {form->XEdit(), form->YEdit(), form->ZEdit()};
            for (std::size_t i = 0; i < c.typed.size(); ++i)
                if (c.typed[i]) edits[i]->setText(QString::fromLatin1(c.typed[i]));
            if (c.set) {
                // Enter in an edit presses the default button.
                form->ZEdit()->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return form->ZEdit()->hasFocus(); }, 5000));
                QTest::keyClick(form->ZEdit(), Qt::Key_Return);
            }
            for (QLineEdit* edit : edits) shown.push_back(Text(edit));
            if (c.end == Ok) QTest::mouseClick(form->OkButton(), Qt::LeftButton);
            if (c.end == Cancel) QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
            if (c.end == Escape) QTest::keyClick(form.get(), Qt::Key_Escape);
        });
        EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(form->windowTitle(), "Direction of Text");
        EXPECT_EQ(form->GroupBox()->title(), "Type a 3D direction coordinates:");
        EXPECT_EQ(form->GLArrowLine().Visible(), c.kind == 4);
        EXPECT_EQ(form->GLCube().Visible(), c.kind != 4);
    }
}

TEST_F(XYZEditFormTest, TrackBarFollowsTheCameraDistance) {
    struct TCase {
        glm::vec3 project;
        int slider;   // after opening
        glm::vec3 camera;
    };
    // In order: each use starts from the slider the one before left.
    const std::vector<TCase> cases = {
        {{0, 0, 50}, 20, {0, 0, 20}},   // from 1 to 20: the camera moves to the new distance
        {{0, 0, 50}, 20, {0, 0, 50}},   // already at 20: nothing moves the camera
        {{0, 3, 4}, 5, {0, 3, 4}},
        {{0, 0, 2.5f}, 2, {0, 0, 2}},   // a half to the even neighbour
        {{0, 0, 3.5f}, 4, {0, 0, 4}},
        {{0, 0, 0}, 4, {0, 0, -4}},   // a camera at the target steps back along its view
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.project.z << " -> " << c.slider);
        ProjectCamera project(c.project);
        Edit(*project.camera, 5, "0,0,0", [&] {
            EXPECT_EQ(form->TrackBar()->value(), c.slider);
            ExpectNear(form->GLCamera().Position().AsAffineVector(), c.camera);
            QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
        });
    }
    // The user's move keeps the camera's line from the origin; down is farther, as the bar's
    // minimum is at its top.
    ProjectCamera project({0, 3, 4});
    Edit(*project.camera, 5, "0,0,0", [&] {
        form->TrackBar()->setFocus();
        QTest::keyClick(form->TrackBar(), Qt::Key_Down);
        EXPECT_EQ(form->TrackBar()->value(), 6);
        ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 3.6f, 4.8f});
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
}

TEST_F(XYZEditFormTest, RefusedKindsAndValues) {
    ProjectCamera project({0, 0, 5});
    std::string result = "kept";
    try {
        form->EditCoordinates(*project.camera, 7, "Font of Text", "Type a Font:", "Arial,12", result);
        ADD_FAILURE() << "kind 7 was accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The Font format is not supported to display by XYZ input box");
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(result, "kept");
    EXPECT_EQ(form->windowTitle(), "Font of Text");
    EXPECT_EQ(form->GroupBox()->title(), "Type a Font:");
    EXPECT_FALSE(form->GLArrowLine().Visible());
    EXPECT_FALSE(form->GLCube().Visible());

    try {
        form->EditCoordinates(*project.camera, 5, "Position", "Type:", "1,2", result);
        ADD_FAILURE() << "a text of two numbers was accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(result, "kept");
}

TEST_F(XYZEditFormTest, BadNumberOnSetShowsTheErrorBoxAndKeepsTheDialogOpen) {
    ProjectCamera project({0, 0, 5});
    form = std::make_unique<TXYZEditForm>();   // with its own error box: a critical message box
    std::string boxText;
    std::string result = Edit(*project.camera, 5, "1,2,3", [&] {
        form->XEdit()->setText("4");
        form->YEdit()->setText("abc");
        form->ZEdit()->setText("5");
        // The box opens once the click's event has returned; it is answered from inside its own loop.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !boxText.empty()) return;
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            boxText = box->text().toStdString();
            box->accept();
        });
        answer.start(10);
        QTest::mouseClick(form->SetButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxText.empty(); }, 5000));
        answer.stop();
        EXPECT_TRUE(form->isVisible());
        // The coordinate before the bad one counts already; the edits are left as typed.
        ExpectNear(form->GLCube().Position().AsAffineVector(), {4, 2, 3});
        EXPECT_EQ(Text(form->YEdit()), "abc");
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(boxText, "'abc' is not a valid floating point value");
    EXPECT_EQ(result, "4,2,3");
}

TEST_F(XYZEditFormTest, BadNumberLeavesADirectionAsItWas) {
    ProjectCamera project({0, 0, 5});
    std::string result = Edit(*project.camera, 4, "0,1,0", [&] {
        form->XEdit()->setText("1");
        form->YEdit()->setText("1,5");
        QTest::mouseClick(form->SetButton(), Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "'1,5' is not a valid floating point value");
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, "0,1,0");
}

TEST_F(XYZEditFormTest, FocusedEditMarksItsAxis) {
    ProjectCamera project({0, 0, 5});
    auto colour = [](TGLArrowLine& line) { return line.Material().FrontProperties().Diffuse.Color(); };
    const glm::vec4 pink(1.0f, 0.43f, 0.78f, 1), grey(0.8f, 0.8f, 0.8f, 1);
    Edit(*project.camera, 5, "0,0,0", [&] {
        form->XEdit()->setFocus();
        EXPECT_EQ(colour(form->XLine()), pink);
        QTest::keyClick(form->XEdit(), Qt::Key_Tab);   // the tab order runs X, Y, Z
        ASSERT_TRUE(form->YEdit()->hasFocus());
        EXPECT_EQ(colour(form->YLine()), pink);
        EXPECT_EQ(colour(form->XLine()), grey);
        QTest::keyClick(form->YEdit(), Qt::Key_Tab);
        ASSERT_TRUE(form->ZEdit()->hasFocus());
        EXPECT_EQ(colour(form->ZLine()), pink);
        EXPECT_EQ(colour(form->YLine()), grey);
        form->SetButton()->setFocus();
        for (TGLArrowLine* line : {&form->XLine(), &form->YLine(), &form->ZLine()})
            EXPECT_EQ(colour(*line), grey);
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
}

TEST_F(XYZEditFormTest, EveryOpeningTakesTypedDigitsAndEnterInTheXEdit) {
    // Keys typed on the display, as a user types them, in uses that end by Ok and by Cancel: the button
    // that ended a use does not keep the keyboard for the next one.
    ProjectCamera project({0, 0, 5});
    const struct {
        const char* Typed;
        QPushButton* (TXYZEditForm::*End)() const;
        const char* Result;
    } uses[] = {{"7", &TXYZEditForm::OkButton, "7,0,0"},
                {"8", &TXYZEditForm::CancelButton, "0,0,0"},
                {"9", &TXYZEditForm::OkButton, "9,0,0"}};
    for (const auto& use : uses) {
        SCOPED_TRACE(use.Typed);
        const std::string result = Edit(*project.camera, 5, "0,0,0", [&] {
            EXPECT_TRUE(form->XEdit()->hasFocus());
            ASSERT_TRUE(ovalon::testing::TypeOnDisplay(QString::fromLatin1(use.Typed)));
            ASSERT_TRUE(ovalon::testing::PressOnDisplay(QStringLiteral("Return")));   // Set
            EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form->XEdit()) == use.Typed; }, 5000))
                << Text(form->XEdit());
            EXPECT_EQ(form->GLCube().Position().X(), std::stof(use.Typed));
            QTest::mouseClick((form.get()->*use.End)(), Qt::LeftButton);
        });
        EXPECT_EQ(result, use.Result);
    }
}

TEST_F(XYZEditFormTest, DirectionTurnsTwicePerMouseMove) {
    ProjectCamera project({0, 0, 6});
    std::string result = Edit(*project.camera, 4, "0,0,1", [&] {
        // 10 pixels right: -10 degrees about the world Y axis, twice, swinging +Z towards +X.
        Drag({Centre(), Centre() + QPoint(10, 0)}, Qt::NoModifier);
        ExpectNear(form->GLArrowLine().Direction().AsAffineVector(),
                   {std::sin(glm::radians(20.0f)), 0, std::cos(glm::radians(20.0f))});
        EXPECT_EQ(Text(form->XEdit()), "0.342");
        EXPECT_EQ(Text(form->ZEdit()), "0.94");
        // Another button, or a key held, turns nothing.
        Drag({Centre(), Centre() + QPoint(0, 30)}, Qt::ShiftModifier);
        Drag({Centre(), Centre() + QPoint(0, 30)}, Qt::NoModifier, Qt::RightButton);
        ExpectNear(form->GLArrowLine().Direction().AsAffineVector(),
                   {std::sin(glm::radians(20.0f)), 0, std::cos(glm::radians(20.0f))});
        ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 0, 6});
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, "0.342,0,0.94");
}

TEST_F(XYZEditFormTest, PositionDragsOrbitAndMoveTheCube) {
    // A plain drag orbits the camera and leaves the cube.
    ProjectCamera front({0, 0, 6});
    Edit(*front.camera, 5, "0,0,0", [&] {
        Drag({Centre(), Centre() + QPoint(30, 0)}, Qt::NoModifier);
        glm::vec3 camera = form->GLCamera().Position().AsAffineVector();
        EXPECT_LT(camera.x, -1);   // a turn of -30 degrees from +Z goes towards -X
        EXPECT_NEAR(glm::length(camera), 6, 1e-3);
        ExpectNear(form->GLCube().Position().AsAffineVector(), {0, 0, 0});
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });

    // Shift drags the cube on the plane XY through it, under the mouse; the camera stays.
    std::string result = Edit(*front.camera, 5, "0,0,0", [&] {
        ViewGeometry view(form->GLCamera(), form->GLSceneViewer());
        const QPoint from = Centre(), to = Centre() + QPoint(40, -20);
        const glm::vec3 expected =
            view.OnPlane(to, {0, 0, 0}, {0, 0, 1}) - view.OnPlane(from, {0, 0, 0}, {0, 0, 1});
        ASSERT_NEAR(expected.x, 40 * 6 * view.PerPixel, 1e-4);
        Drag({from, from + QPoint(15, -5), to}, Qt::ShiftModifier);
        ExpectNear(form->GLCube().Position().AsAffineVector(), expected);
        ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 0, 6});
        EXPECT_FALSE(form->PlaneXZ());
        EXPECT_EQ(Text(form->XEdit()), FloatToShortText(expected.x));
        ExpectCubeDrawnAt(view, expected);
        // Where the cube was (away from the axes) the background shows again.
        QImage frame = form->GLSceneViewer()->grabFramebuffer();
        EXPECT_LT(qGray(frame.pixel(Centre() + QPoint(-10, 10))), 30);
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, CoordinatesToText(form->GLCube().Position().AsVector()));

    // Ctrl with Shift drags on the plane XZ; the switch itself does not move the cube.
    ProjectCamera above({0, 4, 3});
    Edit(*above.camera, 5, "0,0,0", [&] {
        ViewGeometry view(form->GLCamera(), form->GLSceneViewer());
        const QPoint a = Centre(), b = Centre() + QPoint(10, 5), c = Centre() + QPoint(40, 25);
        const Qt::KeyboardModifiers keys = Qt::ShiftModifier | Qt::ControlModifier;
        Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, keys);
        Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, keys);
        EXPECT_TRUE(form->PlaneXZ());
        ExpectNear(form->GLCube().Position().AsAffineVector(), {0, 0, 0});
        Mouse(QEvent::MouseMove, c, Qt::NoButton, Qt::LeftButton, keys);
        Mouse(QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton, keys);
        const glm::vec3 expected =
            view.OnPlane(c, {0, 0, 0}, {0, 1, 0}) - view.OnPlane(b, {0, 0, 0}, {0, 1, 0});
        EXPECT_NEAR(expected.y, 0, 1e-5);
        ExpectNear(form->GLCube().Position().AsAffineVector(), expected);
        ExpectCubeDrawnAt(view, expected);
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(form->PlaneXZ());   // kept for the next use

    // A line of sight that runs along the plane XZ (the camera in it) leaves the cube where it is.
    Edit(*front.camera, 5, "0.5,0,0", [&] {
        Drag({Centre(), Centre() + QPoint(10, 0), Centre() + QPoint(30, 0)},
             Qt::ShiftModifier | Qt::ControlModifier);
        ExpectNear(form->GLCube().Position().AsAffineVector(), {0.5f, 0, 0});
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
}

TEST_F(XYZEditFormTest, SizeKeepsThePositionAndViewsFromTheProjectSide) {
    ProjectCamera project({0, 0, 50});
    Edit(*project.camera, 5, "1,0,0", [&] { QTest::mouseClick(form->OkButton(), Qt::LeftButton); });
    std::string result = Edit(*project.camera, 6, "2,2,2", [&] {
        // The project camera's line at the view's own distance (20 after the position edit).
        ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 0, 20});
        EXPECT_EQ(form->TrackBar()->value(), 20);
        ExpectNear(form->GLCube().Position().AsAffineVector(), {1, 0, 0});
        ExpectNear(form->GLCube().Scale().AsAffineVector(), {2, 2, 2});
        // Shift with the left button shows the scale again; a plain drag orbits.
        form->XEdit()->setText("9");
        Drag({Centre(), Centre() + QPoint(5, 5)}, Qt::ShiftModifier);
        EXPECT_EQ(Text(form->XEdit()), "2");
        ExpectNear(form->GLCamera().Position().AsAffineVector(), {0, 0, 20});
        Drag({Centre(), Centre() + QPoint(0, -20)}, Qt::NoModifier);
        EXPECT_LT(form->GLCamera().Position().Y(), -1);   // a drag upwards pitches the camera towards -Up
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, "2,2,2");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    HaveDisplay = display && *display;
    if (!HaveDisplay) return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
