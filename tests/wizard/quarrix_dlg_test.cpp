// The wizard window's pages and key rules, on real widgets.

#include "wizard/quarrix_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <functional>
#include <set>
#include <thread>

#include "wizard/check_list_box.h"
#include "wizard/conversion_observer.h"
#include "wizard/message_box.h"

namespace {

using Ids = std::set<int>;

// Every control id of the window, template and run-time buttons.
const Ids kAllIds = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                     1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023,
                     1024, 1025, 1026, 1027, 1028, 1029, 1030, 1035, 1036, 1037, 1039, 1040,
                     1041, 1042, 1043, 1044, 1045, 1046, 1047, 1053, 1054, 1055, 1056, 1057};

const Ids kLoginPage = {1026, 1021, 1013, 1014, 1015, 1016, 1009, 1007,
                        1008, 1017, 1018, 1011, 1012, 1002, 1003, 1004};
const Ids kWorksheetPage = {1026, 1021, 1053, 1028, 1054, 1029, 1055, 1056,
                            1057, 1019, 1020, 1002, 1003, 1001, 1006};
const Ids kSummaryPage = {1026, 1035, 1042, 1036, 1043, 1044, 1045, 1046,
                          1047, 1041, 1040, 1039, 1037, 1030, 1027};

Ids shownControls(const CQuarrixDlg& dlg) {
  Ids shown;
  for (int id : kAllIds) {
    QWidget* widget = dlg.control(id);
    EXPECT_NE(widget, nullptr) << id;
    if (widget != nullptr && !widget->isHidden()) shown.insert(id);
  }
  return shown;
}

Ids with(Ids ids, const Ids& more) {
  ids.insert(more.begin(), more.end());
  return ids;
}

Ids without(Ids ids, const Ids& less) {
  for (int id : less) ids.erase(id);
  return ids;
}

// The window as the listing leaves it: workbook open (Back shown), two worksheets listed.
void toWorksheetPage(CQuarrixDlg& dlg) {
  dlg.control(1006)->show();
  auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  list->addItem("Sheet1");
  list->addItem("Sheet2");
  dlg.ShowWorksheetPage("2");
}

TEST(WizardWindow, StartsOnTheLoginPage) {
  CQuarrixDlg dlg;
  EXPECT_EQ(shownControls(dlg), kLoginPage);
  EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(1009))->text(), "localhost");
  for (int id : {1007, 1008, 1011}) {
    EXPECT_TRUE(static_cast<QLineEdit*>(dlg.control(id))->text().isEmpty()) << id;
  }
  EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(1008))->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(static_cast<QCheckBox*>(dlg.control(1010))->isChecked());
  EXPECT_EQ(dlg.focusWidget(), dlg.control(1007));
  EXPECT_EQ(dlg.size(), QSize(627, 527));
  EXPECT_EQ(dlg.windowTitle(), "Quarrix");
}

TEST(WizardWindow, PageOperationsShowExactlyTheirControls) {
  CQuarrixDlg dlg;
  toWorksheetPage(dlg);
  EXPECT_EQ(shownControls(dlg), kWorksheetPage);
  EXPECT_EQ(static_cast<QLabel*>(dlg.control(1020))->text(), "2");

  dlg.EnterConvertingState();
  const Ids converting = with(without(kWorksheetPage, {1001, 1006}), {1005});
  EXPECT_EQ(shownControls(dlg), converting);
  for (int id : {1057, 1056, 1054}) EXPECT_FALSE(dlg.control(id)->isEnabled()) << id;

  dlg.ShowProgressControls();
  EXPECT_EQ(shownControls(dlg), with(converting, {1022, 1025, 1023, 1024, 1000}));

  dlg.RecoverWorksheetPage();
  EXPECT_EQ(shownControls(dlg), without(kWorksheetPage, {1006})) << "no way back after a failure";
  for (int id : {1057, 1056, 1054}) EXPECT_TRUE(dlg.control(id)->isEnabled()) << id;

  dlg.EnterConvertingState();
  dlg.ShowProgressControls();
  dlg.ShowSummaryPage("3");
  EXPECT_EQ(shownControls(dlg), kSummaryPage);
  EXPECT_EQ(static_cast<QLabel*>(dlg.control(1047))->text(), "3");
}

TEST(WizardWindow, RestoreClearsTicksAndBackEmptiesTheLogin) {
  CQuarrixDlg dlg;
  static_cast<QLineEdit*>(dlg.control(1007))->setText("user");
  static_cast<QLineEdit*>(dlg.control(1008))->setText("secret");
  static_cast<QLineEdit*>(dlg.control(1011))->setText("/data/book.xlsx");
  static_cast<QLineEdit*>(dlg.control(1009))->setText("db.local");
  toWorksheetPage(dlg);
  static_cast<QLineEdit*>(dlg.control(1054))->setText("book");
  auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  list->setChecked(0, true);
  static_cast<QCheckBox*>(dlg.control(1057))->setChecked(true);

  dlg.EnterConvertingState();
  dlg.RestoreWorksheetPage();
  EXPECT_EQ(shownControls(dlg), kWorksheetPage);
  EXPECT_FALSE(list->isChecked(0));
  EXPECT_FALSE(static_cast<QCheckBox*>(dlg.control(1057))->isChecked());

  list->setChecked(1, true);
  static_cast<QCheckBox*>(dlg.control(1057))->setChecked(true);
  dlg.ShowLoginPage();
  EXPECT_EQ(shownControls(dlg), kLoginPage);
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(static_cast<QCheckBox*>(dlg.control(1057))->isChecked());
  for (int id : {1007, 1008, 1011}) {
    EXPECT_TRUE(static_cast<QLineEdit*>(dlg.control(id))->text().isEmpty()) << id;
  }
  EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(1009))->text(), "db.local");
  EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(1054))->text(), "book");
}

TEST(WizardWindow, PageOperationsRunOnTheWindowThreadWhenAWorkerCalls) {
  CQuarrixDlg dlg;
  dlg.control(1006)->show();
  std::atomic<bool> done = false;
  std::thread worker([&] {
    dlg.ShowWorksheetPage("7");  // waits until the window's thread has carried it out
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(static_cast<QLabel*>(dlg.control(1020))->text(), "7");
  EXPECT_EQ(shownControls(dlg), kWorksheetPage);
}

TEST(WizardWindow, KeyRules) {
  CQuarrixDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* login = static_cast<QLineEdit*>(dlg.control(1007));

  QTest::keyClicks(login, "a b");
  EXPECT_EQ(login->text(), "ab") << "no blank in the login box";
  int questions = 0;
  const wizard::ScopedMessageHandler answerNo([&](const QString&, wizard::MessageIcon) {
    ++questions;
    return wizard::MessageAnswer::No;
  });
  QTest::keyClick(login, Qt::Key_Return);
  EXPECT_EQ(questions, 0);
  QTest::keyClick(login, Qt::Key_Escape);
  EXPECT_EQ(questions, 1) << "Escape asks the exit question";
  EXPECT_TRUE(dlg.isVisible()) << "Enter and Escape do not close the window";

  toWorksheetPage(dlg);
  auto* name = static_cast<QLineEdit*>(dlg.control(1054));
  name->clear();
  QTest::keyClicks(name, " my db");
  EXPECT_EQ(name->text(), "my db") << "a blank is refused first, accepted inside";

  auto* selectAll = static_cast<QCheckBox*>(dlg.control(1057));
  QTest::keyClick(selectAll, Qt::Key_Space);
  EXPECT_FALSE(selectAll->isChecked()) << "Space does not toggle Select All";
  auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(list->isChecked(0)) << "Space does not tick a worksheet";

  int clicks = 0;
  QObject::connect(static_cast<QAbstractButton*>(dlg.control(1001)), &QAbstractButton::clicked,
                   [&] { ++clicks; });
  QTest::keyClick(dlg.control(1001), Qt::Key_Space);
  QTest::keyClick(dlg.control(1001), Qt::Key_Return);
  EXPECT_EQ(clicks, 0) << "neither Space nor Enter presses Convert";
}

TEST(WizardWindow, ActivityBarCyclesThroughItsRange) {
  CQuarrixDlg dlg;
  auto* bar = static_cast<QProgressBar*>(dlg.control(1023));
  dlg.startActivityTimer();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 30; }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 3000)) << "starts again";
  dlg.stopActivityTimer();
}

// Rows may be reported while a worksheet is still being read, before rowsStarted: the
// caption follows them and the activity bar moves from the first report.
TEST(WizardWindow, RowReportsMoveTheActivityBarAndTheCaption) {
  CQuarrixDlg dlg;
  wizard::ConversionObserver observer(&dlg, nullptr,
                                      [](const std::function<void()>& call) { call(); });
  auto* bar = static_cast<QProgressBar*>(dlg.control(1023));
  auto movesFrom = [&](int value) {
    return QTest::qWaitFor([&] { return bar->value() != value; }, 2000);
  };
  observer.rowsProgress("Data", 5000, 1000000);
  EXPECT_EQ(dlg.windowTitle(), "Converting Worksheet:[Data] 5000 rows converted...");
  EXPECT_TRUE(movesFrom(bar->value())) << "the bar moves without rowsStarted";

  observer.activityStopped();
  const int rested = bar->value();
  QTest::qWait(200);
  EXPECT_EQ(bar->value(), rested) << "the bar rests";
  observer.rowsProgress("Data", 6000, 1000000);
  EXPECT_TRUE(movesFrom(rested)) << "and moves again with the next rows";
  EXPECT_EQ(dlg.windowTitle(), "Converting Worksheet:[Data] 6000 rows converted...");
  observer.runFinishing();
  EXPECT_EQ(bar->value(), 100) << "full at the end";
}

}  // namespace

namespace {

TEST(WizardWindow, ControlColours) {
  CQuarrixDlg dlg;
  const auto colour = [&](int id, QPalette::ColorRole role) {
    return dlg.control(id)->palette().color(role);
  };
  EXPECT_EQ(colour(1011, QPalette::Base), QColor(Qt::white)) << "the path box is white";
  EXPECT_EQ(colour(1011, QPalette::Text), QColor(Qt::black));
  for (int id : {1037, 1039, 1040, 1044, 1045, 1046, 1047}) {
    EXPECT_EQ(colour(id, QPalette::WindowText), QColor(0, 70, 213)) << id;
  }
  for (int id : {1014, 1018, 1028, 1019, 1022, 1025}) {
    EXPECT_EQ(colour(id, QPalette::WindowText), QColor(Qt::black)) << id;
    EXPECT_EQ(colour(id, QPalette::Window), QColor(240, 247, 255)) << id;
  }
}

}  // namespace
