#pragma once
// The studio's pictures, drawn from the vector artwork compiled into the program: the icons of the
// item kinds and the project's picture.
#include <vector>

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace ovalon {

// An ordered list of pictures of one size, indexed as an image list is.
class TImageList {
public:
    TImageList(QSize size, std::vector<QIcon> icons) : FSize(size), FIcons(std::move(icons)) {}

    int Count() const { return static_cast<int>(FIcons.size()); }
    QSize Size() const { return FSize; }
    // A null icon outside 0..Count-1.
    QIcon Icon(int index) const;
    // The picture at the list's size, or at the given size (vector artwork stays sharp when enlarged);
    // a null pixmap outside the list.
    QPixmap Pixmap(int index) const { return Pixmap(index, FSize); }
    QPixmap Pixmap(int index, QSize size) const;

private:
    QSize FSize;
    std::vector<QIcon> FIcons;
};

// Registers the studio's pictures (once; every picture accessor does it too).
void InitStudioResources();

// Six 16 by 16 icons indexed by the item kind number (TProjectItemType: feed, static text, text file,
// free form, sleep, picture).
const TImageList& ProjectItemImageList();
// The project's picture (32 by 32 at design size).
QIcon LargeProjectIcon();
// The stretched background picture of the property frame.
QPixmap PropertyBackgroundPicture(QSize size);

}   // namespace ovalon
