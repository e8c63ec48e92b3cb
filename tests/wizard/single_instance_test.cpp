// One copy per user: a second start ends at once without a window; a copy that was killed
// does not block the next start.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the real program with its own runtime folder, on the offscreen platform.
class Program {
 public:
  explicit Program(const QString& runtimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    m_process.setProcessEnvironment(environment);
    m_process.start(QUARRIX_BINARY, {});
  }
  ~Program() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  bool started() { return m_process.waitForStarted(5000); }
  // True when the program is still running after `ms` milliseconds.
  bool stillRunningAfter(int ms) { return !m_process.waitForFinished(ms); }
  int exitCode() const { return m_process.exitCode(); }
  void kill() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }

 private:
  QProcess m_process;
};

TEST(SingleInstance, SecondCopyEndsAtOnceAndAKilledCopyDoesNotBlock) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  Program first(runtime.path());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.stillRunningAfter(1500)) << "the first copy shows its window and stays";

  Program second(runtime.path());
  ASSERT_TRUE(second.started());
  EXPECT_FALSE(second.stillRunningAfter(5000)) << "a second copy ends at once";
  EXPECT_EQ(second.exitCode(), 0);

  first.kill();  // leaves its lock file behind
  Program third(runtime.path());
  ASSERT_TRUE(third.started());
  EXPECT_TRUE(third.stillRunningAfter(1500)) << "a stale lock does not block the next start";
}

}  // namespace
