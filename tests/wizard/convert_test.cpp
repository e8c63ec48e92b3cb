// Convert on the worksheet page: the request's checks, then whole runs against the sandbox
// from the login page to the summary page, the overwrite question, Stop, and Exit during a
// run.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "login_support.h"
#include "mysql/sql_quote.h"
#include "wizard/check_list_box.h"
#include "wizard/links.h"

namespace {

using namespace login_test;
using wizard::MessageAnswer;
using wizard::MessageIcon;

// Answers Yes to questions (or `questionAnswer`) and OK to everything else, recording all.
struct Answers {
  std::vector<Message> messages;
  MessageAnswer questionAnswer = MessageAnswer::Yes;
  std::function<void()> onQuestion;
  wizard::ScopedMessageHandler handler{[this](const QString& text, MessageIcon icon) {
    messages.push_back({text, icon});
    if (icon != MessageIcon::Question) return MessageAnswer::Ok;
    if (onQuestion) onQuestion();
    return questionAnswer;
  }};
};

// The destination database of these tests, dropped before and after each.
class WizardConversion : public ::testing::Test {
 protected:
  // Each test has a database of its own, so that tests may run side by side.
  const std::string m_database = [] {
    std::string name =
        std::string("wiz_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.substr(0, 64);
  }();

  void SetUp() override {
    ASSERT_TRUE(sandbox::connect(m_server));
    dropDatabase();
  }
  void TearDown() override { dropDatabase(); }
  void dropDatabase() { m_server.execute("drop database if exists " + m_database); }

  // Lists `path` and names the database; every worksheet ticked unless `ticks` says.
  void reachWorksheetPage(CQuarrixDlg& dlg, const QString& path, std::vector<bool> ticks = {}) {
    ASSERT_TRUE(listWorkbook(dlg, path));
    ASSERT_TRUE(onWorksheetPage(dlg));
    setText(dlg, 1054, QString::fromStdString(m_database));
    auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
    for (int i = 0; i < list->count(); ++i) {
      list->setChecked(i, ticks.empty() || ticks[static_cast<std::size_t>(i)]);
    }
  }

  static bool onSummaryPage(const CQuarrixDlg& dlg) {
    return !dlg.control(1042)->isHidden() && !dlg.control(1037)->isHidden() &&
           dlg.control(1005)->isHidden();
  }
  static ::testing::AssertionResult runEnds(CQuarrixDlg& dlg) {
    if (QTest::qWaitFor([&] { return onSummaryPage(dlg); }, 60000)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the run did not reach the summary page";
  }
  static QStringList listed(const CQuarrixDlg& dlg, int id) {
    const auto* list = static_cast<QListWidget*>(dlg.control(id));
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
  }
  static QString label(const CQuarrixDlg& dlg, int id) {
    return static_cast<QLabel*>(dlg.control(id))->text();
  }
  std::size_t rowCount(const std::string& table) {
    mysql::Rows rows;
    m_server.query(
        std::string("select count(*) from ") + m_database + "." + mysql::quoteIdentifier(table),
        rows);
    return rows.empty() || !rows[0][0] ? 0 : std::stoul(*rows[0][0]);
  }

  mysql::Session m_server;
};

std::string sheetOfRows(int rows) {
  std::string data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c></row>";
  for (int r = 2; r <= rows; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r) + "</v></c></row>";
  }
  return xlsx_test::worksheet(data);
}

TEST_F(WizardConversion, RequestChecksStopAtTheFirstProblem) {
  struct Case {
    const char* label;
    QString name;
    std::vector<bool> ticks;
    Message expected;
  };
  const QString refused =
      "The Database name you provided contains unsupported Characters.\n"
      "MySQL database does not support '`','*','|','','/',':','','.','<',"
      "'>','?' characters in name.";
  const std::vector<Case> cases = {
      {"65 characters",
       QString(65, 'n'),
       {true, true},
       {"The Database name you provided is too long.\nMySQL database supports maximum of 64 "
        "characters name.",
        MessageIcon::Exclamation}},
      {"a dot, nothing ticked: only the name's message",
       "sales.2024",
       {false, false},
       {refused, MessageIcon::Exclamation}},
      {"blanks only",
       "   ",
       {true, true},
       {"Please enter MySQL database name.", MessageIcon::Exclamation}},
      {"nothing ticked",
       "fine",
       {false, false},
       {"Please select Worksheet(s).", MessageIcon::Exclamation}},
  };
  Scratch scratch;
  const QString book = scratch.workbook("book.xlsx", {"One", "Two"});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    CQuarrixDlg dlg;
    reachWorksheetPage(dlg, book, test.ticks);
    setText(dlg, 1054, test.name);
    Answers answers;
    click(dlg, 1001);
    EXPECT_EQ(answers.messages, std::vector<Message>{test.expected});
    EXPECT_FALSE(dlg.control(1001)->isHidden()) << "the page stays as it was";
    EXPECT_TRUE(dlg.control(1056)->isEnabled());
  }
}

TEST_F(WizardConversion, WorkbookDeletedAfterListingIsInUse) {
  Scratch scratch;
  const QString book = scratch.workbook("book.xlsx", {"One"});
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book);
  ASSERT_TRUE(QFile::remove(book));
  Answers answers;
  click(dlg, 1001);
  const Message inUse{
      "Either specified source file is opened or file is in use with another "
      "application.\nPlease close all other applications and opened files and "
      "try again.",
      MessageIcon::Stop};
  EXPECT_EQ(answers.messages, std::vector<Message>{inUse});
  EXPECT_FALSE(dlg.control(1001)->isHidden());
}

TEST_F(WizardConversion, OneWorksheetTickStateDecidesSelectAll) {
  Scratch scratch;
  const QString book = scratch.workbook("book.xlsx", {"Only"});
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book, {false});
  auto* selectAll = static_cast<QCheckBox*>(dlg.control(1057));
  selectAll->setChecked(true);
  Answers answers;
  click(dlg, 1001);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_FALSE(selectAll->isChecked());
}

TEST_F(WizardConversion, FromLoginToSummaryPage) {
  Scratch scratch;
  const std::string data = xlsx_test::worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
  const QString book = scratch.write("three.xlsx", xlsx_test::Package()
                                                       .sheet("Zeta", data)
                                                       .sheet("Empty", xlsx_test::worksheet(""))
                                                       .sheet("Alpha", data)
                                                       .bytes());
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book);
  Answers answers;
  click(dlg, 1001);
  ASSERT_TRUE(runEnds(dlg));

  const Message completed{"MS Excel to MySQL conversion completed successfully.",
                          MessageIcon::Information};
  EXPECT_EQ(answers.messages, std::vector<Message>{completed});
  EXPECT_EQ(listed(dlg, 1042), (QStringList{"Alpha", "Zeta"})) << "sorted";
  EXPECT_EQ(listed(dlg, 1043), QStringList{"Empty"});
  EXPECT_EQ(label(dlg, 1045), "2");
  EXPECT_EQ(label(dlg, 1047), "1");
  EXPECT_EQ(label(dlg, 1025), "2 of 3 Worksheet(s) are converted.");
  EXPECT_TRUE(label(dlg, 1039).endsWith(QString::fromStdString("/" + m_database)))
      << label(dlg, 1039).toStdString();
  EXPECT_EQ(label(dlg, 1037),
            "Selected MS Excel spreadsheet has been converted successfully into MySQL Database.");
  EXPECT_EQ(dlg.windowTitle(), "Quarrix");
  EXPECT_TRUE(dlg.isEnabled());
  EXPECT_EQ(rowCount("Zeta"), 1u);
  EXPECT_EQ(rowCount("Alpha"), 1u);
}

TEST_F(WizardConversion, SummarySaysWithErrorsWhenAWorksheetFailed) {
  Scratch scratch;
  const std::string longHeader(70, 'h');
  const QString book = scratch.write(
      "long.xlsx", xlsx_test::Package()
                       .sheet("Long", xlsx_test::worksheet("<row r=\"1\"><c r=\"A1\" "
                                                           "t=\"inlineStr\"><is><t>" +
                                                           longHeader + "</t></is></c></row>"))
                       .sheet("Fine", sheetOfRows(3))
                       .bytes());
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book);
  Answers answers;
  click(dlg, 1001);
  ASSERT_TRUE(runEnds(dlg));
  ASSERT_EQ(answers.messages.size(), 2u);
  EXPECT_EQ(
      answers.messages[0],
      (Message{QString::fromStdString("Column name '" + longHeader + "' in Long is too long."),
               MessageIcon::Stop}));
  EXPECT_EQ(listed(dlg, 1043), QStringList{"Long"});
  EXPECT_EQ(label(dlg, 1037),
            "Selected MS Excel spreadsheet has been converted into MySQL Database with errors. "
            "See the skipped worksheets below.");
}

TEST_F(WizardConversion, OverwriteRefusedRestoresTheWorksheetPage) {
  ASSERT_TRUE(m_server.execute("create database " + m_database).isOk());
  Scratch scratch;
  const QString book = scratch.workbook("book.xlsx", {"One", "Two"});
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book);
  Answers answers;
  answers.questionAnswer = MessageAnswer::No;
  click(dlg, 1001);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.control(1001)->isHidden(); }, 30000));
  const Message question{"Are you sure you want to overwrite?", MessageIcon::Question};
  EXPECT_EQ(answers.messages, std::vector<Message>{question});
  EXPECT_FALSE(dlg.control(1006)->isHidden()) << "Back comes back";
  const auto* list = static_cast<CCheckListBox*>(dlg.control(1056));
  EXPECT_FALSE(list->isChecked(0) || list->isChecked(1)) << "every tick cleared";
  EXPECT_TRUE(dlg.control(1054)->isEnabled());
}

TEST_F(WizardConversion, StopEndsTheRunAfterTheRowInProgress) {
  Scratch scratch;
  const QString book =
      scratch.write("big.xlsx", xlsx_test::Package().sheet("Many", sheetOfRows(150000)).bytes());
  CQuarrixDlg dlg;
  reachWorksheetPage(dlg, book);
  Answers answers;
  click(dlg, 1001);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.windowTitle().startsWith("Converting"); }, 30000));
  click(dlg, 1000);
  ASSERT_TRUE(runEnds(dlg));
  EXPECT_TRUE(answers.messages.empty());
  EXPECT_EQ(listed(dlg, 1043), QStringList{"Many"});
  EXPECT_TRUE(listed(dlg, 1042).isEmpty());
  EXPECT_EQ(rowCount("Many"), 0u) << "its table is gone";
}

TEST_F(WizardConversion, ExitAnsweredYesDuringARunEndsTheProcess) {
  Scratch scratch;
  const QString book =
      scratch.write("big.xlsx", xlsx_test::Package().sheet("Many", sheetOfRows(150000)).bytes());
  int ended = 0;
  const wizard::ScopedUrlOpener urls([](const QUrl&) { return true; });
  const wizard::ProcessEnder previous = std::exchange(wizard::processEnder(), [&] { ++ended; });
  {
    CQuarrixDlg dlg;
    reachWorksheetPage(dlg, book);
    Answers answers;
    click(dlg, 1001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.windowTitle().startsWith("Converting"); }, 30000));
    click(dlg, 1003);
    EXPECT_EQ(ended, 1);
    ASSERT_FALSE(answers.messages.empty());
    EXPECT_EQ(answers.messages.back(),
              (Message{"Do you want to exit from Quarrix?", MessageIcon::Question}));
  }  // the window goes while the worker may still run: it must neither hang nor crash
  wizard::processEnder() = previous;
}

}  // namespace
