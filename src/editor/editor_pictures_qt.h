// Finding the program's compiled-in pictures by their base name.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace wrenlow {

// The resource path of the picture `base` (e.g. "arrowu", "ArrowU_O", "save") in the images folder, matched
// without regard to case or extension; empty when there is none.
QString EditorPicturePath(const QString& base);
// The picture at `path_or_base`: a resource or file path when one exists, else the picture of that base name;
// a null pixmap when neither is found. SVG pictures are drawn at `size` (device-independent pixels).
QPixmap EditorPicture(const QString& path_or_base, QSize size = QSize(24, 24));

}  // namespace wrenlow
