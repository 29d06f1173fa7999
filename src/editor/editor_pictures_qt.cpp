/*
 * Turns a path or a bare picture name into a pixmap. An existing path is used as given; other
 * input is cut to its base name and looked up in the resource folder, and a failed lookup gives a
 * null pixmap.
 */
#include "editor/editor_pictures_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace wrenlow {

QString EditorPicturePath(const QString& base) {
  QDir dir(QStringLiteral(":/imagesfiles"));
  const QStringList names = dir.entryList(QDir::Files);
  for (const QString& n : names) {
    if (QFileInfo(n).completeBaseName().compare(base, Qt::CaseInsensitive) == 0) return dir.filePath(n);
  }
  return QString();
}

QPixmap EditorPicture(const QString& path_or_base, QSize size) {
  QString path;
  if (!path_or_base.isEmpty() && QFileInfo::exists(path_or_base)) {
    path = path_or_base;
  } else {
    path = EditorPicturePath(QFileInfo(path_or_base).completeBaseName());
  }
  if (path.isEmpty()) return QPixmap();
  if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return QIcon(path).pixmap(size);
  QPixmap p(path);
  // The aspect ratio is kept, so a 48x24 picture asked for at 24x24 comes back as 24x12, not
  // stretched.
  if (!p.isNull() && p.size() != size) p = p.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return p;
}

}  // namespace wrenlow
