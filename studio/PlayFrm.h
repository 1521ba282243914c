#pragma once
// The full-screen play window, in which a project plays outside the editor.
#include <QWidget>

namespace ovalon {

class TPlayFrm : public QWidget {
    Q_OBJECT
public:
    explicit TPlayFrm(QWidget* owner = nullptr);
};

}   // namespace ovalon
