#include "shell/link_opener_qt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace wrenlow {

bool QtLinkOpener::Open(const std::string& target) {
  QString t = QString::fromStdString(target);
  QUrl url(t);
  // A plain path (no scheme, or a Windows drive letter) is a local file.
  if (url.scheme().size() <= 1) url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // On these desktops Qt hands the link to xdg-open and reports success as soon as xdg-open starts, even
  // when it then finds no program to open it. Run it here and wait briefly for its answer instead: an
  // exit with an error means nothing was opened; still running means a program has the link.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdg.isEmpty()) {
      auto* p = new QProcess(QCoreApplication::instance());
      p->setProgram(xdg);
      p->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
      p->setStandardOutputFile(QProcess::nullDevice());
      p->setStandardErrorFile(QProcess::nullDevice());
      QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
      p->start();
      if (!p->waitForStarted(3000)) {
        p->deleteLater();
        return false;
      }
      if (p->waitForFinished(2000)) return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
      return true;
    }
  }
#endif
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
