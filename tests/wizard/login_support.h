#pragma once

// Helpers of the login, chooser and listing tests: a message log behind the message-box
// seam, a chooser that "picks" a given path, scratch folders with fixture copies, and the
// steps a user takes on the login page.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "sandbox.h"
#include "tests/excel/xlsx_test_package.h"
#include "wizard/file_chooser.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"

namespace login_test {

struct Message {
  QString text;
  wizard::MessageIcon icon;
  bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << '"' << m.text.toStdString() << "\" icon " << static_cast<int>(m.icon);
}

// Records every message box shown while it lives and answers OK; `onMessage` (optional)
// runs inside the box, to look at the window while the box is up.
struct MessageLog {
  std::vector<Message> messages;
  std::function<void()> onMessage;
  wizard::ScopedMessageHandler handler{[this](const QString& text, wizard::MessageIcon icon) {
    messages.push_back({text, icon});
    if (onMessage) onMessage();
    return wizard::MessageAnswer::Ok;
  }};
};

// A chooser that returns `code` and `path`, and records the dialogs it was shown.
struct ChooserStub {
  int code = CFolderDialog::kOk;
  QString path;
  std::function<void(QFileDialog&)> inspect;
  int runs = 0;
  wizard::ScopedChooserRunner runner{[this](QFileDialog& dialog) {
    ++runs;
    if (inspect) inspect(dialog);
    return ChooserResult{code, path};
  }};
};

// A folder that is removed with everything in it when the object goes.
class Scratch {
 public:
  Scratch() { EXPECT_TRUE(m_dir.isValid()); }

  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Copies fixture `fixture` as `name`, writable.
  QString copy(const QString& fixture, const QString& name) const {
    const QString target = path(name);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(QUARRIX_FIXTURES "/") + fixture, target))
        << fixture.toStdString();
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
  }
  QString write(const QString& name, const std::string& bytes) const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return file.fileName();
  }
  // An .xlsx whose sheets are the worksheets named in `worksheets`, each with one cell.
  QString workbook(const QString& name, const std::vector<std::string>& worksheets) const {
    xlsx_test::Package package;
    for (const std::string& sheet : worksheets) {
      package.sheet(sheet, xlsx_test::worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    }
    return write(name, package.bytes());
  }

 private:
  QTemporaryDir m_dir;
};

inline QString text(const CQuarrixDlg& dlg, int id) {
  return static_cast<QLineEdit*>(dlg.control(id))->text();
}

inline void setText(CQuarrixDlg& dlg, int id, const QString& value) {
  static_cast<QLineEdit*>(dlg.control(id))->setText(value);
}

inline void click(CQuarrixDlg& dlg, int id) {
  static_cast<QAbstractButton*>(dlg.control(id))->click();
}

// The sandbox login typed into the login page; the server box keeps "localhost".
inline void typeLogin(CQuarrixDlg& dlg, const QString& password = {}) {
  const mysql::Endpoint e = sandbox::endpoint();
  setText(dlg, 1007, QString::fromStdString(e.user));
  setText(dlg, 1008, password.isEmpty() ? QString::fromStdString(e.password) : password);
}

// Browse, with the chooser answering `path`.
inline void browse(CQuarrixDlg& dlg, const QString& path) {
  ChooserStub chooser;
  chooser.path = path;
  click(dlg, 1012);
  EXPECT_EQ(chooser.runs, 1);
}

// Waits (bounded) until a listing started by Next has handed the window back.
inline ::testing::AssertionResult listingFinished(CQuarrixDlg& dlg) {
  if (QTest::qWaitFor([&] { return !dlg.listingInProgress(); }, 30000)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the listing did not finish within 30 s";
}

// A fresh window that tries only the sandbox's port.
inline void useSandboxPort(CQuarrixDlg& dlg) { dlg.setServerPorts({sandbox::endpoint().port}); }

// Chooses `path`, types the sandbox login, presses Next and waits for the listing.
inline ::testing::AssertionResult listWorkbook(CQuarrixDlg& dlg, const QString& path) {
  useSandboxPort(dlg);
  browse(dlg, path);
  typeLogin(dlg);
  click(dlg, 1004);
  if (!dlg.listingInProgress()) {
    return ::testing::AssertionFailure() << "Next did not start the listing (is the sandbox "
                                            "server running? `./run db start`)";
  }
  return listingFinished(dlg);
}

inline bool onWorksheetPage(const CQuarrixDlg& dlg) {
  return !dlg.control(1056)->isHidden() && dlg.control(1004)->isHidden() &&
         !dlg.control(1001)->isHidden();
}

inline bool onLoginPage(const CQuarrixDlg& dlg) {
  return dlg.control(1056)->isHidden() && !dlg.control(1004)->isHidden() &&
         !dlg.control(1011)->isHidden() && dlg.control(1001)->isHidden();
}

}  // namespace login_test
