#pragma once
// The preview frame of the main area: a black frame filling its host, in which the preview plays.
#include <QFrame>

namespace ovalon {

class TPreviewFrm : public QFrame {
    Q_OBJECT
public:
    explicit TPreviewFrm(QWidget* owner = nullptr);
};

}   // namespace ovalon
