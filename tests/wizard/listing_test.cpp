// The listing after a login that connected: the worksheets offered, the names kept for the
// conversion, the wait window and the disabled window while it runs, the failures that keep
// the login page, and Select All beside the list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "excel/automation_error.h"
#include "login_support.h"
#include "wizard/check_list_box.h"
#include "wizard/wait_dialogs.h"

namespace {

using namespace login_test;
using wizard::MessageIcon;

struct Listed {
  int number;
  QString name;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.number << ':' << l.name.toStdString();
}

std::vector<Listed> listItems(const CQuarrixDlg& dlg) {
  const auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  std::vector<Listed> items;
  for (int i = 0; i < list->count(); ++i)
    items.push_back({list->itemData(i).toInt(), list->text(i)});
  return items;
}

std::vector<Listed> sheetNames(const CQuarrixDlg& dlg) {
  std::vector<Listed> names;
  for (const auto& sheet : dlg.SheetNames()) {
    names.push_back({sheet.number, QString::fromStdString(sheet.name)});
  }
  return names;
}

CNextBDialog* waitWindow(const CQuarrixDlg& dlg) {
  for (QDialog* child : dlg.findChildren<QDialog*>()) {
    if (auto* wait = dynamic_cast<CNextBDialog*>(child)) return wait;
  }
  return nullptr;
}

bool handedBack(const CQuarrixDlg& dlg) {
  const CNextBDialog* wait = waitWindow(dlg);
  return dlg.isEnabled() && wait != nullptr && wait->isHidden() && dlg.control(1002)->isEnabled() &&
         dlg.control(1003)->isEnabled() && dlg.control(1004)->isEnabled();
}

TEST(Listing, OffersEveryWorksheetInWorkbookOrder) {
  struct Row {
    const char* name;
    std::function<QString(const Scratch&)> make;
    std::vector<Listed> expected;
    QString baseName, extension;
  };
  const std::vector<Row> rows = {
      {"three worksheets; base name up to the last dot, extension after the first",
       [](const Scratch& s) {
         return s.workbook("my.data.xlsx", {"First", "Second", "Third"});
       },
       {{1, "First"}, {2, "Second"}, {3, "Third"}},
       "my.data",
       "data.xlsx"},
      {"chart sheet between worksheets",
       [](const Scratch& s) { return s.copy("openpyxl_chartsheet.xlsx", "charts.xlsx"); },
       {{1, "Data"}, {3, "After"}},
       "charts",
       "xlsx"},
      {"BIFF8 with a chart sheet second, hidden and very hidden sheets",
       [](const Scratch& s) { return s.copy("handmade_biff8.xls", "BOOK.XLS"); },
       {{1, "Cells"}, {3, "Built-in formats"}, {4, "Merged"}, {5, "Hidden"}, {6, "Very hidden"}},
       "BOOK",
       "XLS"},
      {"names in other scripts and edge blanks; blanks around the base name trimmed",
       [](const Scratch& s) {
         return s.workbook("  spaced name .xlsx", {"Café", "漢字 😀", "Trailing blank "});
       },
       {{1, QString::fromUtf8("Café")}, {2, QString::fromUtf8("漢字 😀")}, {3, "Trailing blank "}},
       "spaced name",
       "xlsx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    CQuarrixDlg dlg;
    MessageLog log;
    ASSERT_TRUE(listWorkbook(dlg, row.make(scratch)));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(onWorksheetPage(dlg));
    EXPECT_FALSE(dlg.control(1006)->isHidden());
    EXPECT_TRUE(handedBack(dlg));
    EXPECT_EQ(listItems(dlg), row.expected);
    EXPECT_EQ(sheetNames(dlg), row.expected);
    EXPECT_EQ(static_cast<QLabel*>(dlg.control(1020))->text(),
              QString::number(row.expected.size()));
    EXPECT_EQ(text(dlg, 1054), row.baseName);
    EXPECT_EQ(dlg.WorkbookBaseName(), row.baseName);
    EXPECT_EQ(dlg.WorkbookExtension(), row.extension);
  }
}

TEST(Listing, AWorkbookThatCannotBeListedKeepsTheLoginPage) {
  struct Row {
    const char* name;
    std::function<QString(const Scratch&)> make;
    QString messageStart;
    bool opened;  // Back shows once the workbook was open
  };
  const std::vector<Row> rows = {
      {"only chart sheets",
       [](const Scratch& s) {
         xlsx_test::Package package;
         package.sheet("Chart1", "<chartsheet/>", "chartsheet")
             .sheet("Chart2", "<chartsheet/>", "chartsheet");
         return s.write("charts only.xlsx", package.bytes());
       },
       "The selected MS Excel file contains no worksheet.", true},
      {"password-protected",
       [](const Scratch& s) { return s.copy("password_secret.xlsx", "secret.xlsx"); },
       QString::fromStdString(std::string(excel::kPasswordDescription)), false},
      {"not a workbook at all",
       [](const Scratch& s) { return s.copy("damaged_truncated.xlsx", "half.xlsx"); },
       QString::fromStdString(std::string(excel::kOpenFailedPrefix)), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    CQuarrixDlg dlg;
    MessageLog log;
    bool handedBackBeforeMessage = false;
    log.onMessage = [&] { handedBackBeforeMessage = handedBack(dlg); };
    ASSERT_TRUE(listWorkbook(dlg, row.make(scratch)));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith(row.messageStart)) << log.messages[0];
    EXPECT_EQ(log.messages[0].icon, MessageIcon::Stop);
    EXPECT_TRUE(handedBackBeforeMessage);
    EXPECT_TRUE(onLoginPage(dlg));
    EXPECT_EQ(dlg.control(1006)->isHidden(), !row.opened);
    EXPECT_EQ(text(dlg, 1011), "");
    EXPECT_TRUE(listItems(dlg).empty());
    EXPECT_TRUE(dlg.SheetNames().empty());
  }
}

// Records, in order, when the wait window shows, hides and changes state, and when the
// window, Help, Exit and Next change state: a button enabled after the window was proves it
// was disabled on its own.
class ListingWatcher : public QObject {
 public:
  explicit ListingWatcher(CQuarrixDlg& dlg) : m_dlg(dlg) { qApp->installEventFilter(this); }
  ~ListingWatcher() override { qApp->removeEventFilter(this); }

  std::vector<std::string> events;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* wait = dynamic_cast<CNextBDialog*>(watched)) {
      if (event->type() == QEvent::Show) events.push_back("wait shown");
      if (event->type() == QEvent::Hide) events.push_back("wait hidden");
      // Disabled, its text would turn grey.
      if (event->type() == QEvent::EnabledChange) {
        events.push_back(wait->isEnabled() ? "wait enabled" : "wait disabled");
      }
    } else if (event->type() == QEvent::EnabledChange && isButton(watched)) {
      // Only the buttons' own changes: those that disabling the whole window brings are
      // left out.
      auto* button = static_cast<QWidget*>(watched);
      if (m_dlg.isEnabled()) {
        events.push_back(button->objectName().toStdString() +
                         (button->isEnabled() ? " enabled" : " disabled"));
      }
    } else if (watched == &m_dlg && event->type() == QEvent::EnabledChange) {
      events.push_back(m_dlg.isEnabled() ? "window enabled" : "window disabled");
    }
    return false;
  }

 private:
  bool isButton(QObject* watched) const {
    return watched == m_dlg.control(1002) || watched == m_dlg.control(1003) ||
           watched == m_dlg.control(1004);
  }

  CQuarrixDlg& m_dlg;
};

TEST(Listing, WaitWindowAndDisabledWindowWhileItRuns) {
  Scratch scratch;
  CQuarrixDlg dlg;
  MessageLog log;
  ListingWatcher watcher(dlg);
  ASSERT_TRUE(listWorkbook(dlg, scratch.workbook("book.xlsx", {"Only"})));
  EXPECT_EQ(watcher.events,
            (std::vector<std::string>{"wait shown", "wait disabled", "window disabled",
                                      "wait enabled", "window enabled", "wait hidden",
                                      "1003 enabled", "1002 enabled", "1004 enabled"}));
  CNextBDialog* wait = waitWindow(dlg);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(static_cast<QLabel*>(wait->control(CNextBDialog::kLabelId))->text(),
            QString::fromUtf8("Establishing connection with database please wait…"));
}

// Back, then Next: the path box was emptied while the window still holds the path.
TEST(Listing, BackThenNextAsksForTheWorkbookAgain) {
  Scratch scratch;
  CQuarrixDlg dlg;
  MessageLog log;
  ASSERT_TRUE(listWorkbook(dlg, scratch.workbook("first.xlsx", {"A", "B"})));
  click(dlg, 1006);
  ASSERT_TRUE(onLoginPage(dlg));
  EXPECT_EQ(text(dlg, 1011), "");
  typeLogin(dlg);
  click(dlg, 1004);
  EXPECT_EQ(log.messages, (std::vector<Message>{{"Please select valid MS Excel source path.",
                                                 MessageIcon::Information}}));
  EXPECT_FALSE(dlg.listingInProgress());

  // A new choice lists only the new workbook's sheets.
  browse(dlg, scratch.workbook("second.xlsx", {"C"}));
  click(dlg, 1004);
  ASSERT_TRUE(listingFinished(dlg));
  EXPECT_EQ(listItems(dlg), (std::vector<Listed>{{1, "C"}}));
  EXPECT_EQ(text(dlg, 1054), "second");
}

TEST(Listing, SelectAllAndTheListStayInStep) {
  Scratch scratch;
  CQuarrixDlg dlg;
  MessageLog log;
  ASSERT_TRUE(listWorkbook(dlg, scratch.workbook("three.xlsx", {"A", "B", "C"})));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  auto* selectAll = static_cast<QCheckBox*>(dlg.control(1057));
  const auto ticks = [&] {
    std::vector<bool> t;
    for (int i = 0; i < list->count(); ++i) t.push_back(list->isChecked(i));
    return t;
  };
  const auto clickCheckBox = [&](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkBoxRect(row).center());
  };

  QTest::mouseClick(selectAll, Qt::LeftButton);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true}));
  // No item is selected yet: a click on a check box alone must still be followed.
  clickCheckBox(1);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(selectAll->isChecked());
  clickCheckBox(1);
  EXPECT_TRUE(selectAll->isChecked());
  QTest::mouseClick(selectAll, Qt::LeftButton);
  EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
  // Ticking each item by hand ends with Select All ticked, at the last item only.
  clickCheckBox(0);
  clickCheckBox(2);
  EXPECT_FALSE(selectAll->isChecked());
  clickCheckBox(1);
  EXPECT_TRUE(selectAll->isChecked());
}

// The window goes while the worker still needs it: the worker's calls must be served (and
// do nothing) rather than wait forever for a window thread that is joining it.
TEST(Listing, window_destroyed_mid_listing_neither_hangs_nor_touches_it) {
  Scratch scratch;
  auto dlg = std::make_unique<CQuarrixDlg>();
  useSandboxPort(*dlg);
  browse(*dlg, scratch.copy("openpyxl_shapes.xlsx", "shapes.xlsx"));
  typeLogin(*dlg);
  click(*dlg, 1004);
  ASSERT_TRUE(dlg->listingInProgress());
  dlg.reset();
  // No message box may appear afterwards (main()'s handler fails the test if one does).
  QCoreApplication::processEvents();
}

}  // namespace
