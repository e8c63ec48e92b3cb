#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

SingleInstanceGuard::SingleInstanceGuard() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  QDir().mkpath(folder);
  m_lock = std::make_unique<QLockFile>(QDir(folder).filePath("QuarrixConvertMutex"));
  // Never stale by age: only a lock whose process is gone is taken over.
  m_lock->setStaleLockTime(0);
  m_acquired = m_lock->tryLock(0);
}
