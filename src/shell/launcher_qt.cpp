#include "shell/launcher_qt.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace wrenlow {

bool QtLauncher::StartProgram(const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), list);
}

}  // namespace wrenlow
