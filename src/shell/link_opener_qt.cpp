#include "shell/link_opener_qt.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace wrenlow {

bool QtLinkOpener::Open(const std::string& target) {
  QString t = QString::fromStdString(target);
  QUrl url(t);
  // A plain path (no scheme, or a Windows drive letter) is a local file.
  if (url.scheme().size() <= 1) url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
  return QDesktopServices::openUrl(url);
}

bool QtLinkOpener::Mail(const std::string& address, const std::string& subject) {
  QUrl url;
  url.setScheme("mailto");
  url.setPath(QString::fromStdString(address));
  QUrlQuery q;
  q.addQueryItem("subject", QString::fromStdString(subject));
  url.setQuery(q);
  return QDesktopServices::openUrl(url);
}

}  // namespace wrenlow
