#include "studio/XYZEditForm.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <glm/geometric.hpp>

#include "params/ItemParameters.h"
#include "app/EventGuard.h"
#include "platform/QtText.h"
#include "values/Exception.h"
#include "values/ValueTexts.h"

namespace ovalon {

namespace {

// The client area of the 453 x 309 tool window (its frame taken off); controls keep their
// distances to the edges they are anchored to when the window is resized.
constexpr int DesignClientWidth = 445;
constexpr int DesignClientHeight = 281;

constexpr int KindDirection = ptDirection;
constexpr int KindPosition = ptPosition;
constexpr int KindSize = ptSize;

constexpr int TrackBarMin = 1;
constexpr int TrackBarMax = 20;

const TGLColor SelectedAxisColor{1.0f, 0.43f, 0.78f, 1.0f};
const TGLColor AxisColor{0.8f, 0.8f, 0.8f, 1.0f};

// An axis of the view: a thin shaft of length 1 from the origin with a small cone on its end.
void MakeAxis(TGLArrowLine& line, const glm::vec3& direction, const glm::vec3& up) {
    line.SetHeight(1);
    line.SetBottomRadius(0.02f);
    line.SetTopRadius(0.02f);
    line.SetTopArrowHeadHeight(0.2f);
    line.SetTopArrowHeadRadius(0.08f);
    line.Direction().SetPoint(direction);
    line.Up().SetPoint(up);
    line.Position().SetPoint(direction * 0.5f);
}

// The arrow's direction from a vector: stored as a unit vector, a zero vector giving +Z.
void SetArrowDirection(TGLArrowLine& arrow, const glm::vec3& v) {
    if (v == glm::vec3(0)) {
        arrow.Direction().SetPoint(0, 0, 1);
    } else {
        arrow.Direction().SetPoint(v);
    }
}

// The unit vector from the origin towards the place a camera looks from: its position, or,
// for a camera at the origin, the opposite of the way it looks.
glm::vec3 LineOfCamera(const glm::vec3& position, const glm::vec3& direction) {
    float length = glm::length(position);
    if (length > 1e-6f && std::isfinite(length)) return position / length;
    float d = glm::length(direction);
    if (d > 1e-6f && std::isfinite(d)) return -direction / d;
    return {0, 0, 1};
}

}   // namespace

TXYZEditForm::TXYZEditForm(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(DesignClientWidth, DesignClientHeight);

    OnError = [](const std::string& message) {
        ShowErrorBoxAfterEvent(std::make_exception_ptr(Exception(message)));
    };

    BuildScene();

    FGroupBox = new QGroupBox(tr("Edit the values"), this);
    auto makeAxisRow = [this](const char* name, QLabel*& label, QLineEdit*& edit, int y) {
        label = new QLabel(QString::fromLatin1(name), this);
        label->setGeometry(16, y + 3, 12, 15);
        edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
        edit->setGeometry(32, y, 121, 21);
        edit->installEventFilter(this);
    };
    makeAxisRow("X", FXLabel, FXEdit, 32);
    makeAxisRow("Y", FYLabel, FYEdit, 64);
    makeAxisRow("Z", FZLabel, FZEdit, 96);

    FViewer = new TGLSceneViewer(this);
    FViewer->setObjectName(QStringLiteral("GLSceneViewer"));
    FViewer->SetCamera(FCamera);
    FViewer->OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        GLSceneViewerMouseDown(button, shift, x, y);
    };
    FViewer->OnMouseMove = [this](TShiftState shift, int x, int y) { GLSceneViewerMouseMove(shift, x, y); };

    FTrackBar = new QSlider(Qt::Vertical, this);
    FTrackBar->setObjectName(QStringLiteral("TrackBar"));
    FTrackBar->setRange(TrackBarMin, TrackBarMax);
    // The minimum at the top and the down key going farther, as on a vertical track bar.
    FTrackBar->setInvertedAppearance(true);
    FTrackBar->setInvertedControls(true);
    FTrackBar->setValue(TrackBarMin);
    FTrackBar->setTickPosition(QSlider::TicksBothSides);
    FTrackBar->setTickInterval(1);
    FTrackBar->setPageStep(1);
    connect(FTrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });

    FSetButton = new QPushButton(tr("Set"), this);
    FSetButton->setObjectName(QStringLiteral("SetButton"));
    FSetButton->setDefault(true);
    FOkButton = new QPushButton(tr("Ok"), this);
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    FCancelButton = new QPushButton(tr("Cancel"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(FSetButton, &QPushButton::clicked, this, GuardedSlot([this] { SetButtonClick(); }));
    connect(FOkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });

    setTabOrder(FXEdit, FYEdit);
    setTabOrder(FYEdit, FZEdit);
    setTabOrder(FZEdit, FTrackBar);
    setTabOrder(FTrackBar, FSetButton);
    setTabOrder(FSetButton, FOkButton);
    setTabOrder(FOkButton, FCancelButton);
    PlaceControls();
}

TXYZEditForm::~TXYZEditForm() {
    // The viewer's hooks call into this form; they must not outlive it.
    FViewer->OnMouseDown = {};
    FViewer->OnMouseMove = {};
    FViewer->SetCamera(nullptr);
}

void TXYZEditForm::BuildScene() {
    FScene = std::make_unique<TGLScene>();
    FDummyCube = FScene->Objects().AddNewChild<TGLDummyCube>();
    FDummyCube->SetCubeSize(1);
    FDummyCube->SetVisibleAtRunTime(false);

    FArrowLine = FDummyCube->AddNewChild<TGLArrowLine>();
    FArrowLine->Material().FrontProperties().Diffuse.SetColor(0.498039f, 0, 1, 1);
    FArrowLine->SetHeight(0.5f);
    FArrowLine->SetBottomRadius(0.1f);
    FArrowLine->SetTopRadius(0.1f);
    FArrowLine->SetTopArrowHeadHeight(0.5f);
    FArrowLine->SetTopArrowHeadRadius(0.2f);
    FArrowLine->Direction().SetPoint(0, 1, 0);
    FArrowLine->Up().SetPoint(0, 0, -1);

    FXLine = FDummyCube->AddNewChild<TGLArrowLine>();
    MakeAxis(*FXLine, {1, 0, 0}, {0, 0, -1});
    FYLine = FDummyCube->AddNewChild<TGLArrowLine>();
    MakeAxis(*FYLine, {0, 1, 0}, {0, 0, -1});
    FZLine = FDummyCube->AddNewChild<TGLArrowLine>();
    MakeAxis(*FZLine, {0, 0, 1}, {1, 0, 0});
    ClearAxisColor();

    FCube = FDummyCube->AddNewChild<TGLCube>();
    FCube->SetCubeWidth(0.5f);
    FCube->SetCubeHeight(0.5f);
    FCube->SetCubeDepth(0.5f);

    FCamera = FScene->Cameras().AddNewChild<TGLCamera>();
    FCamera->SetDepthOfView(100);
    FCamera->SetFocalLength(50);
    FCamera->SetTargetObject(FDummyCube);
    FCamera->Position().SetPoint(0, 0, 6);
    FLight = FCamera->AddNewChild<TGLLightSource>();
    FLight->SetConstAttenuation(1);
    FLight->SetSpotCutOff(180);
}

void TXYZEditForm::PlaceControls() {
    const int dx = width() - DesignClientWidth;
    const int dy = height() - DesignClientHeight;
    auto grow = [](int size, int delta) { return std::max(0, size + delta); };
    FGroupBox->setGeometry(10, 8, grow(422, dx), grow(221, dy));
    FViewer->setGeometry(168, 32, grow(220, dx), grow(173, dy));
    FTrackBar->setGeometry(395 + dx, 24, 45, grow(185, dy));
    FSetButton->setGeometry(187 + dx, 240 + dy, 75, 25);
    FOkButton->setGeometry(271 + dx, 239 + dy, 75, 25);
    FCancelButton->setGeometry(357 + dx, 239 + dy, 75, 25);
}

void TXYZEditForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

bool TXYZEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == FXEdit) XEditEnter();
        if (watched == FYEdit) YEditEnter();
        if (watched == FZEdit) ZEditEnter();
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == FXEdit || watched == FYEdit || watched == FZEdit) ClearAxisColor();
    }
    return QDialog::eventFilter(watched, event);
}

void TXYZEditForm::EditCoordinates(const TGLCamera& camera, int kind, const std::string& caption,
                                   const std::string& prompt, const std::string& value, std::string& result) {
    FKind = kind;
    setWindowTitle(DecodeText(caption));
    FGroupBox->setTitle(DecodeText(prompt));
    FArrowLine->SetVisible(false);
    FCube->SetVisible(false);

    const glm::vec3 cameraPosition = camera.AbsolutePosition();
    const glm::vec3 cameraDirection = camera.AbsoluteDirection();
    switch (kind) {
    case KindDirection:
    case KindPosition:
        FCamera->Position().SetPoint(cameraPosition);
        FCamera->Direction().SetPoint(cameraDirection);
        if (glm::length(cameraPosition) < 1e-6f) {
            // A camera at the target sees nothing of it: step back along the line it looks on.
            FCamera->Position().SetPoint(LineOfCamera(cameraPosition, cameraDirection) *
                                         static_cast<float>(FTrackBar->value()));
        }
        if (kind == KindDirection) {
            FArrowLine->SetVisible(true);
            TCoordinates v = TextToCoordinates(value);
            SetArrowDirection(*FArrowLine, {v.X, v.Y, v.Z});
            ShowValues(FArrowLine->Direction());
        } else {
            TCoordinates v = TextToCoordinates(value);
            FCube->Position().SetPoint(v.X, v.Y, v.Z);
            FCube->SetVisible(true);
            ShowValues(FCube->Position());
        }
        break;
    case KindSize: {
        // The project's line of sight at the view's own distance, so that the scaled cube at
        // the origin stays in view whatever the project camera's distance.
        float distance = glm::length(FCamera->AbsolutePosition());
        if (!(distance > 1e-6f) || !std::isfinite(distance))
            distance = static_cast<float>(FTrackBar->value());
        FCamera->Direction().SetPoint(cameraDirection);
        FCamera->Position().SetPoint(LineOfCamera(cameraPosition, cameraDirection) * distance);
        TCoordinates v = TextToCoordinates(value);
        FCube->Scale().SetPoint(v.X, v.Y, v.Z);
        FCube->SetVisible(true);
        ShowValues(FCube->Scale());
        break;
    }
    default: {
        std::string name = kind >= 0 && kind < static_cast<int>(ParameterTypeNames.size())
                               ? ParameterTypeNames[static_cast<std::size_t>(kind)]
                               : std::to_string(kind);
        throw Exception(Format("The %s format is not supported to display by XYZ input box", name.c_str()));
    }
    }

    // The track bar follows the camera's distance; a change moves the camera onto the bar's
    // whole-number distance, an equal position leaves the camera where it is.
    double distance = glm::length(FCamera->Position().AsAffineVector());
    int position = TrackBarMax;
    if (std::isfinite(distance))
        position =
            static_cast<int>(std::clamp(std::nearbyint(distance), double(TrackBarMin), double(TrackBarMax)));
    FTrackBar->setValue(position);

    // Each opening puts the keyboard where the first one does, on the first field of the tab order, not
    // on the button that ended the last use.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    const bool accepted = exec() == QDialog::Accepted;
    if (!accepted) {
        result = value;
        return;
    }
    switch (kind) {
    case KindDirection:
        result = CoordinatesToText(FArrowLine->Direction().AsVector());
        break;
    case KindPosition:
        result = CoordinatesToText(FCube->Position().AsVector());
        break;
    default:
        result = CoordinatesToText(FCube->Scale().AsVector());
        break;
    }
}

void TXYZEditForm::ShowValues(const TGLCoordinates& value) {
    FXEdit->setText(QString::fromStdString(FloatToShortText(value.X())));
    FYEdit->setText(QString::fromStdString(FloatToShortText(value.Y())));
    FZEdit->setText(QString::fromStdString(FloatToShortText(value.Z())));
}

void TXYZEditForm::ShowObjectValues() {
    switch (FKind) {
    case KindDirection:
        ShowValues(FArrowLine->Direction());
        break;
    case KindPosition:
        ShowValues(FCube->Position());
        break;
    case KindSize:
        ShowValues(FCube->Scale());
        break;
    default:
        break;
    }
}

void TXYZEditForm::SetButtonClick() {
    QLineEdit* edits[3] = {FXEdit, FYEdit, FZEdit};
    for (QLineEdit* edit : edits)
        if (edit->text().isEmpty()) edit->setText(QStringLiteral("0"));
    try {
        if (FKind == KindDirection) {
            glm::vec3 v;
            for (int i = 0; i < 3; ++i)
                v[i] = static_cast<float>(TextToFloat(edits[i]->text().toStdString()));
            SetArrowDirection(*FArrowLine, v);
        } else if (FKind == KindPosition || FKind == KindSize) {
            // Each number counts as soon as it is read: a later bad one leaves the earlier ones set.
            TGLCoordinates& target = FKind == KindPosition ? FCube->Position() : FCube->Scale();
            target.SetX(static_cast<float>(TextToFloat(FXEdit->text().toStdString())));
            target.SetY(static_cast<float>(TextToFloat(FYEdit->text().toStdString())));
            target.SetZ(static_cast<float>(TextToFloat(FZEdit->text().toStdString())));
        } else {
            return;
        }
    } catch (const Exception& e) {
        if (OnError) OnError(e.what());
        return;
    }
    ShowObjectValues();
}

void TXYZEditForm::OkButtonClick() {
    accept();
}

void TXYZEditForm::CancelButtonClick() {
    reject();
}

void TXYZEditForm::XEditEnter() {
    ClearAxisColor();
    FXLine->Material().FrontProperties().Diffuse = SelectedAxisColor;
}

void TXYZEditForm::YEditEnter() {
    ClearAxisColor();
    FYLine->Material().FrontProperties().Diffuse = SelectedAxisColor;
}

void TXYZEditForm::ZEditEnter() {
    ClearAxisColor();
    FZLine->Material().FrontProperties().Diffuse = SelectedAxisColor;
}

void TXYZEditForm::ClearAxisColor() {
    FXLine->Material().FrontProperties().Diffuse = AxisColor;
    FYLine->Material().FrontProperties().Diffuse = AxisColor;
    FZLine->Material().FrontProperties().Diffuse = AxisColor;
}

void TXYZEditForm::TrackBarChange() {
    glm::vec3 position = FCamera->Position().AsAffineVector();
    glm::vec3 line = LineOfCamera(position, FCamera->AbsoluteDirection());
    FCamera->Position().SetPoint(line * static_cast<float>(FTrackBar->value()));
}

bool TXYZEditForm::MouseWorldPos(int x, int y, glm::vec3& p) const {
    // In the renderer's device pixels, y upwards.
    const qreal ratio = FViewer->devicePixelRatioF();
    const int w = static_cast<int>(FViewer->width() * ratio);
    const int h = static_cast<int>(FViewer->height() * ratio);
    const float vx = static_cast<float>(x * ratio);
    const float vy = static_cast<float>((FViewer->height() - y) * ratio);
    TGLRay ray = FCamera->ScreenToRay(vx, vy, w, h);
    const glm::vec3 cube = FCube->Position().AsAffineVector();
    const glm::vec3 normal = FPlaneXZ ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
    glm::vec3 hit;
    if (!IntersectRayPlane(ray, cube, normal, hit)) return false;
    // Only a point the view can show counts: not behind the camera, not beyond its depth of view
    // (a line of sight nearly along the plane meets it there, and the cube would leap away).
    const glm::vec3 eye = FCamera->AbsolutePosition();
    glm::vec3 forward = FDummyCube->AbsolutePosition() - eye;
    if (glm::length(forward) < 1e-12f) return false;
    const float depth = glm::dot(hit - eye, glm::normalize(forward));
    if (!(depth >= FCamera->NearPlane(w, h) && depth <= FCamera->FarPlane(w, h))) return false;
    p = hit;
    return true;
}

void TXYZEditForm::GLSceneViewerMouseDown(TMouseButton, TShiftState shift, int x, int y) {
    FMouseX = x;
    FMouseY = y;
    if (shift & ssShift) FLastWorldPosValid = MouseWorldPos(x, y, FLastWorldPos);
}

void TXYZEditForm::GLSceneViewerMouseMove(TShiftState shift, int x, int y) {
    const int dX = FMouseX - x;
    const int dY = FMouseY - y;
    const bool leftAlone = shift == ssLeft;
    switch (FKind) {
    case KindDirection:
        if (!leftAlone) return;
        // Each event turns the arrow twice by the mouse's move.
        for (int i = 0; i < 2; ++i) {
            FArrowLine->RotateAbsolute({1, 0, 0}, static_cast<float>(dY));
            FArrowLine->RotateAbsolute({0, 1, 0}, static_cast<float>(dX));
        }
        ShowValues(FArrowLine->Direction());
        break;
    case KindPosition:
        if (leftAlone) FCamera->MoveAroundTarget(static_cast<float>(dY), static_cast<float>(dX));
        if ((shift & ssLeft) && (shift & ssShift)) {
            const bool ctrl = (shift & ssCtrl) != 0;
            if (ctrl != FPlaneXZ) {
                // A new plane through the cube: start from the point under the mouse on it, so
                // the cube does not jump.
                FPlaneXZ = ctrl;
                FLastWorldPosValid = MouseWorldPos(x, y, FLastWorldPos);
            }
            glm::vec3 p;
            if (MouseWorldPos(x, y, p)) {
                if (FLastWorldPosValid) {
                    glm::vec3 moved = FCube->Position().AsAffineVector() + (p - FLastWorldPos);
                    FCube->Position().SetPoint(moved);
                }
                FLastWorldPos = p;
                FLastWorldPosValid = true;
            }
            ShowValues(FCube->Position());
        }
        break;
    case KindSize:
        if (leftAlone) FCamera->MoveAroundTarget(static_cast<float>(dY), static_cast<float>(dX));
        if (shift == (ssLeft | ssShift)) ShowValues(FCube->Scale());
        break;
    default:
        break;
    }
    FMouseX = x;
    FMouseY = y;
}

}   // namespace ovalon
