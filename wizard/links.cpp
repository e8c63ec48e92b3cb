#include "wizard/links.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace wizard {
namespace {

// A function-local static so that the default exists before any window is built.
UrlOpener& currentOpener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

QString helpFilePath(const QString& programFolder) {
  const QDir folder(programFolder);
  const QString beside = folder.filePath(QStringLiteral("HelpFile.html"));
  if (QFileInfo(beside).isFile()) return beside;
  const QString installed =
      QDir::cleanPath(folder.filePath(QStringLiteral("../share/quarrix/HelpFile.html")));
  if (QFileInfo(installed).isFile()) return installed;
  return beside;
}

bool openUrl(const QUrl& url) {
  const UrlOpener& opener = currentOpener();
  return opener ? opener(url) : false;
}

ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener)
    : m_previous(std::exchange(currentOpener(), std::move(opener))) {}

ScopedUrlOpener::~ScopedUrlOpener() { currentOpener() = std::move(m_previous); }

}  // namespace wizard
