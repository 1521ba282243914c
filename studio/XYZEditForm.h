#pragma once
// The studio's coordinate picker: a modal dialog for a 3D direction, position or size, with three
// edit fields beside a small 3D view in which the value is drawn (an arrow for a direction, a
// cube for a position or a size). One instance is reused for every edit, so the view keeps its
// camera, track bar, cube and arrow from one use to the next.
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <glm/vec3.hpp>

#include "render/SceneViewer.h"
#include "scene/Scene.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace ovalon {

class TXYZEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TXYZEditForm(QWidget* parent = nullptr);
    ~TXYZEditForm() override;

    // Edits Value, a vector text, as the kind of value Kind names (4 direction, 5 position,
    // 6 size, the TParameterType numbers). Camera is the project's camera, only read. Caption
    // becomes the window title and Prompt the group box caption. Result receives the vector
    // text after Ok and Value otherwise. Throws ovalon::Exception for another kind ("The %s
    // format is not supported to display by XYZ input box") and for a Value that is no vector
    // text, both before the dialog shows.
    void EditCoordinates(const TGLCamera& camera, int kind, const std::string& caption,
                         const std::string& prompt, const std::string& value, std::string& result);

    // Shows a failure of Set (a text that is not a number); the dialog stays open. By default a
    // critical message box over the dialog.
    std::function<void(const std::string& message)> OnError;

    // --- event handlers ---
    void SetButtonClick();
    void OkButtonClick();
    void CancelButtonClick();
    void XEditEnter();
    void YEditEnter();
    void ZEditEnter();
    void ClearAxisColor();
    void TrackBarChange();
    void GLSceneViewerMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void GLSceneViewerMouseMove(TShiftState shift, int x, int y);
    // The world point under the view point (x, y) (view pixels, y downwards) on the drag plane:
    // z = the cube's z, or y = the cube's y while PlaneXZ is set. False, leaving p as it was,
    // when the line of sight runs parallel to the plane or meets it outside the view's depth
    // (behind the camera or beyond its depth of view).
    bool MouseWorldPos(int x, int y, glm::vec3& p) const;

    // --- controls and scene ---
    QGroupBox* GroupBox() const { return FGroupBox; }
    QLineEdit* XEdit() const { return FXEdit; }
    QLineEdit* YEdit() const { return FYEdit; }
    QLineEdit* ZEdit() const { return FZEdit; }
    QSlider* TrackBar() const { return FTrackBar; }
    QPushButton* SetButton() const { return FSetButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    TGLSceneViewer* GLSceneViewer() const { return FViewer; }
    TGLScene& GLScene() { return *FScene; }
    TGLDummyCube& GLDummyCube() { return *FDummyCube; }
    TGLArrowLine& GLArrowLine() { return *FArrowLine; }
    TGLArrowLine& XLine() { return *FXLine; }
    TGLArrowLine& YLine() { return *FYLine; }
    TGLArrowLine& ZLine() { return *FZLine; }
    TGLCube& GLCube() { return *FCube; }
    TGLCamera& GLCamera() { return *FCamera; }
    TGLLightSource& GLLightSource() { return *FLight; }

    int Kind() const { return FKind; }
    bool PlaneXZ() const { return FPlaneXZ; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildScene();
    void ShowValues(const TGLCoordinates& value);
    void ShowObjectValues();
    void PlaceControls();

    std::unique_ptr<TGLScene> FScene;
    TGLDummyCube* FDummyCube = nullptr;
    TGLArrowLine* FArrowLine = nullptr;
    TGLArrowLine* FXLine = nullptr;
    TGLArrowLine* FYLine = nullptr;
    TGLArrowLine* FZLine = nullptr;
    TGLCube* FCube = nullptr;
    TGLCamera* FCamera = nullptr;
    TGLLightSource* FLight = nullptr;

    QGroupBox* FGroupBox = nullptr;
    QLabel* FXLabel = nullptr;
    QLabel* FYLabel = nullptr;
    QLabel* FZLabel = nullptr;
    QLineEdit* FXEdit = nullptr;
    QLineEdit* FYEdit = nullptr;
    QLineEdit* FZEdit = nullptr;
    TGLSceneViewer* FViewer = nullptr;
    QSlider* FTrackBar = nullptr;
    QPushButton* FSetButton = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;

    int FKind = 0;
    int FMouseX = 0;
    int FMouseY = 0;
    bool FPlaneXZ = false;
    glm::vec3 FLastWorldPos{0};
    bool FLastWorldPosValid = false;   // the last point met the drag plane
};

}   // namespace ovalon
