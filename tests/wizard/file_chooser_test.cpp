// Browse: the "Select File" chooser, its filter model on a real folder, and the checks of the
// chosen path with their messages.

#include "wizard/file_chooser.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <set>

#include "login_support.h"

namespace {

using namespace login_test;
using wizard::MessageIcon;

const Message kNotExpectedFormat{"File is not in expected format.", MessageIcon::Stop};
const Message kReadOnly{"Selected MS Excel file is Read-only. Please select valid path.",
                        MessageIcon::Stop};

TEST(IMyFolderFilter, MatchesLikeTheShellPatternRule) {
  const QString workbooks = "*.xls;*.xlsx";
  struct Row {
    QString name, patterns;
    bool matches;
  };
  const std::vector<Row> rows = {
      {"book.xls", workbooks, true},
      {"BOOK.XLS", workbooks, true},
      {"Mixed.XlSx", workbooks, true},
      {".xls", workbooks, true},
      {"a.xlsm", workbooks, false},
      {"a.xls.bak", workbooks, false},
      {"xls", workbooks, false},
      {"report.xlsx.xls", workbooks, true},
      {QString::fromUtf8("ÉTÉ.XLS"), workbooks, true},
      {"a.xlsx", " *.xls ; *.xlsx ", true},
      {"a.xlsx", "*.xls;;", false},
      {"a.xls", "", false},
      {"ab.xls", "?.xls", false},
      {"b.xls", "?.xls", true},
      {QString::fromUtf8("😀.xls"), "?.xls", true},
      {"a*b", "a*b*", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IMyFolderFilter::matchesSpec(row.name, row.patterns), row.matches)
        << row.name.toStdString() << " against " << row.patterns.toStdString();
  }
}

// BOOK.XLS, b.xlsx, a.xlsm, notes.txt and the folders data.xls.old and plain.
QString makeChoiceFolder(const Scratch& scratch) {
  for (const char* file : {"BOOK.XLS", "b.xlsx", "a.xlsm", "notes.txt"}) scratch.write(file, "x");
  QDir().mkpath(scratch.path("data.xls.old"));
  QDir().mkpath(scratch.path("plain"));
  return scratch.path("");
}

const std::set<QString> kShown = {"BOOK.XLS", "b.xlsx", "data.xls.old", "plain"};

// The names `proxy` shows under `folder`, once the file-system model below it has read the
// folder (bounded wait).
std::set<QString> shownNames(const QAbstractProxyModel& proxy, const QString& folder) {
  const auto* files = static_cast<const QFileSystemModel*>(proxy.sourceModel());
  const QModelIndex sourceFolder = files->index(folder);
  std::set<QString> names;
  // The comparison that follows reports a folder that never showed its rows.
  static_cast<void>(QTest::qWaitFor(
      [&] {
        names.clear();
        const QModelIndex shownFolder = proxy.mapFromSource(sourceFolder);
        for (int row = 0; row < proxy.rowCount(shownFolder); ++row) {
          names.insert(proxy.index(row, 0, shownFolder).data().toString());
        }
        return names.size() >= kShown.size();
      },
      10000));
  return names;
}

TEST(IMyFolderFilter, ShowsFoldersAndWorkbooksOfARealFolder) {
  Scratch scratch;
  const QString folder = QDir::cleanPath(makeChoiceFolder(scratch));
  QFileSystemModel files;
  files.setRootPath(folder);
  IMyFolderFilter filter("*.xls;*.xlsx");
  filter.setSourceModel(&files);
  EXPECT_EQ(shownNames(filter, folder), kShown);
}

TEST(Browse, OpensTheFilteredSelectFileDialog) {
  Scratch scratch;
  const QString folder = QDir::cleanPath(makeChoiceFolder(scratch));
  CQuarrixDlg dlg;
  ChooserStub chooser;
  chooser.code = CFolderDialog::kCancelled;
  chooser.inspect = [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Select File");
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.parentWidget(), &dlg);
    auto* filter = qobject_cast<IMyFolderFilter*>(dialog.proxyModel());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->patterns(), "*.xls;*.xlsx");
    // What the dialog itself shows of the folder.
    dialog.setDirectory(folder);
    EXPECT_EQ(shownNames(*filter, folder), kShown);
  };
  MessageLog log;
  click(dlg, 1012);
  EXPECT_EQ(chooser.runs, 1);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(text(dlg, 1011), "");
}

TEST(Browse, KeepsTheCapitalsAndPreselectsTheChoiceNextTime) {
  Scratch scratch;
  makeChoiceFolder(scratch);
  const QString book = scratch.path("BOOK.XLS");
  CQuarrixDlg dlg;
  MessageLog log;
  browse(dlg, book);
  EXPECT_EQ(text(dlg, 1011), book);

  ChooserStub second;
  second.code = CFolderDialog::kCancelled;
  QStringList preselected;
  second.inspect = [&](QFileDialog& dialog) { preselected = dialog.selectedFiles(); };
  click(dlg, 1012);
  EXPECT_EQ(preselected, QStringList{book});
  EXPECT_EQ(text(dlg, 1011), book);
  EXPECT_TRUE(log.messages.empty());
}

TEST(Browse, EachChoiceIsCheckedWithItsMessage) {
  struct Row {
    const char* name;
    // Makes the choice's file (if any) and returns what the chooser answers.
    std::function<ChooserResult(const Scratch&)> choose;
    std::vector<Message> expected;
    bool accepted;  // box 1011 shows the chosen path
  };
  const std::vector<Row> rows = {
      {"workbook",
       [](const Scratch& s) {
         return ChooserResult{1, s.path("b.xlsx")};
       },
       {},
       true},
      {"other extension",
       [](const Scratch& s) {
         return ChooserResult{1, s.path("notes.txt")};
       },
       {kNotExpectedFormat},
       false},
      {"read-only workbook",
       [](const Scratch& s) {
         QFile::setPermissions(s.path("BOOK.XLS"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
         return ChooserResult{1, s.path("BOOK.XLS")};
       },
       {kReadOnly},
       false},
      {"workbook that has gone",
       [](const Scratch& s) {
         return ChooserResult{1, s.path("gone.xlsx")};
       },
       {kReadOnly},
       false},
      {"folder named like a workbook",
       [](const Scratch& s) {
         return ChooserResult{1, s.path("data.xls.old")};
       },
       {},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    makeChoiceFolder(scratch);
    CQuarrixDlg dlg;
    ChooserStub chooser;
    const ChooserResult answer = row.choose(scratch);
    chooser.code = answer.code;
    chooser.path = answer.path;
    MessageLog log;
    click(dlg, 1012);
    EXPECT_EQ(log.messages, row.expected);
    EXPECT_EQ(text(dlg, 1011), row.accepted ? answer.path : QString());
  }
}

// Cancel, or a choice without a path, changes nothing, but a file accepted before and not
// yet tested by Next is checked again.
TEST(Browse, CancelChecksAnAcceptedFileAgain) {
  Scratch scratch;
  makeChoiceFolder(scratch);
  const QString book = scratch.path("b.xlsx");
  CQuarrixDlg dlg;
  MessageLog log;
  browse(dlg, book);
  for (int code : {CFolderDialog::kCancelled, CFolderDialog::kNoPath}) {
    ChooserStub chooser;
    chooser.code = code;
    chooser.path = scratch.path("BOOK.XLS");
    click(dlg, 1012);
    EXPECT_EQ(text(dlg, 1011), book);
  }
  EXPECT_TRUE(log.messages.empty());

  QFile::setPermissions(book, QFileDevice::ReadOwner);
  ChooserStub chooser;
  chooser.code = CFolderDialog::kCancelled;
  click(dlg, 1012);
  EXPECT_EQ(log.messages, std::vector<Message>{kReadOnly});
  EXPECT_EQ(text(dlg, 1011), "");

  // Refused: Next asks for a workbook.
  typeLogin(dlg);
  useSandboxPort(dlg);
  click(dlg, 1004);
  EXPECT_EQ(log.messages.back(),
            (Message{"Please select valid MS Excel source path.", MessageIcon::Information}));
}

}  // namespace
