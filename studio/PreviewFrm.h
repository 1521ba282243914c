#pragma once
// The frame of the main area in which the project previews: black, filling its host; a player docks the
// project's 3D view into it.
#include <QFrame>

namespace ovalon {

class TPreviewFrm : public QFrame {
    Q_OBJECT
public:
    explicit TPreviewFrm(QWidget* parent = nullptr);
};

}   // namespace ovalon
