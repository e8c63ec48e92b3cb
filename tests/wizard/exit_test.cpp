// Every way out asks once; No changes nothing, Yes opens the maker's page and ends the
// process. Help and About are reached from their buttons and keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "wizard/links.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"

namespace {

using wizard::MessageAnswer;
using wizard::MessageIcon;

// Answers every message box with `answer`, records what was asked and what was opened, and
// stands in for the end of the process.
struct ExitSeams {
  explicit ExitSeams(MessageAnswer answer)
      : messages([this, answer](const QString& text, MessageIcon icon) {
          asked.push_back(text);
          icons.push_back(icon);
          return answer;
        }),
        urls([this](const QUrl& url) {
          opened.push_back(url);
          return true;
        }),
        previousEnder(std::exchange(wizard::processEnder(), [this] { ++ended; })) {}
  ~ExitSeams() { wizard::processEnder() = previousEnder; }

  std::vector<QString> asked;
  std::vector<MessageIcon> icons;
  std::vector<QUrl> opened;
  int ended = 0;
  wizard::ScopedMessageHandler messages;
  wizard::ScopedUrlOpener urls;
  wizard::ProcessEnder previousEnder;
};

// Each way out, run on a fresh window on the page where it is offered.
const std::vector<std::pair<const char*, std::function<void(CQuarrixDlg&)>>> kWaysOut = {
    {"Exit button", [](CQuarrixDlg& dlg) { QTest::mouseClick(dlg.control(1003), Qt::LeftButton); }},
    {"Escape", [](CQuarrixDlg& dlg) { QTest::keyClick(dlg.control(1007), Qt::Key_Escape); }},
    {"close request", [](CQuarrixDlg& dlg) { dlg.close(); }},
    {"summary Exit button",
     [](CQuarrixDlg& dlg) {
       dlg.ShowSummaryPage("0");
       QTest::mouseClick(dlg.control(1027), Qt::LeftButton);
     }},
};

TEST(ExitSequence, NoLeavesEverythingAsItWas) {
  for (const auto& [name, wayOut] : kWaysOut) {
    ExitSeams seams(MessageAnswer::No);
    CQuarrixDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    static_cast<QLineEdit*>(dlg.control(1007))->setText("kept");
    wayOut(dlg);
    ASSERT_EQ(seams.asked.size(), 1u) << name;
    EXPECT_EQ(seams.asked[0], "Do you want to exit from Quarrix?") << name;
    EXPECT_EQ(seams.icons[0], MessageIcon::Question) << name;
    EXPECT_TRUE(dlg.isVisible()) << name;
    EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(1007))->text(), "kept") << name;
    EXPECT_TRUE(seams.opened.empty()) << name;
    EXPECT_EQ(seams.ended, 0) << name;
  }
}

TEST(ExitSequence, YesOpensTheMakersPageAndEndsTheProcess) {
  for (const auto& [name, wayOut] : kWaysOut) {
    ExitSeams seams(MessageAnswer::Yes);
    CQuarrixDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    wayOut(dlg);
    EXPECT_EQ(seams.asked.size(), 1u) << name;
    ASSERT_EQ(seams.opened.size(), 1u) << name;
    EXPECT_EQ(seams.opened[0], QUrl(QString::fromUtf8(wizard::kMakerUrl))) << name;
    EXPECT_EQ(seams.ended, 1) << name;
    EXPECT_FALSE(dlg.isVisible()) << name;
  }
}

TEST(HelpAndAbout, HelpOpensTheFileBesideTheExecutable) {
  ExitSeams seams(MessageAnswer::Ok);
  const QString expected = QDir(QCoreApplication::applicationDirPath()).filePath("HelpFile.html");
  const QString elsewhere = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());  // started from another working folder
  CQuarrixDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTest::mouseClick(dlg.control(1002), Qt::LeftButton);
  QTest::keyClick(dlg.control(1007), Qt::Key_F1);
  dlg.ShowSummaryPage("0");
  QTest::mouseClick(dlg.control(1030), Qt::LeftButton);
  QDir::setCurrent(elsewhere);
  ASSERT_EQ(seams.opened.size(), 3u);
  for (const QUrl& url : seams.opened) EXPECT_EQ(url, QUrl::fromLocalFile(expected));
}

// An installed program keeps its help in the data folder; a copy beside the executable wins.
TEST(HelpAndAbout, HelpFileIsFoundBesideTheExecutableOrInTheDataFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir prefix(root.path());
  ASSERT_TRUE(prefix.mkpath("bin") && prefix.mkpath("share/quarrix"));
  const QString bin = prefix.filePath("bin");
  const QString beside = prefix.filePath("bin/HelpFile.html");
  const QString installed = prefix.filePath("share/quarrix/HelpFile.html");
  const auto touch = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
  };

  EXPECT_EQ(wizard::helpFilePath(bin), beside);  // neither: the path the handler reports
  ASSERT_TRUE(touch(installed));
  EXPECT_EQ(wizard::helpFilePath(bin), installed);
  ASSERT_TRUE(touch(beside));
  EXPECT_EQ(wizard::helpFilePath(bin), beside);
  // A folder of that name is not a help file.
  ASSERT_TRUE(QFile::remove(beside) && prefix.mkpath("bin/HelpFile.html"));
  EXPECT_EQ(wizard::helpFilePath(bin), installed);
}

TEST(HelpAndAbout, LogoButtonOpensTheAboutBoxModally) {
  CQuarrixDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QString title;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle();
    modal->close();
  });
  QTest::mouseClick(dlg.control(1026), Qt::LeftButton);
  EXPECT_EQ(title, "Quarrix");
}

}  // namespace
