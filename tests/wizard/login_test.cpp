// The login step behind Next: each failure in its order of precedence with its message and
// field effects, the walk over the server ports, and the connection it leaves behind.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "login_support.h"
#include "mysql/session.h"

namespace {

using namespace login_test;
using wizard::MessageIcon;

const Message kInUse{
    "Either specified source file is opened or file is in use with another application.\n"
    "Please close all other applications and opened files and try again.",
    MessageIcon::Stop};
const Message kEnterLogin{"Please enter Login Name.", MessageIcon::Information};
const Message kEnterPassword{"Please enter Password.", MessageIcon::Information};
const Message kNoConnection{
    "There is an error to connect with MySQL. Please check your input parameters or server "
    "configuration.",
    MessageIcon::None};
const Message kSelectPath{"Please select valid MS Excel source path.", MessageIcon::Information};
const Message kInvalidName{"Either source path or selected file name is invalid.",
                           MessageIcon::Information};

// A socket bound to a port of 127.0.0.1 for as long as it lives. Not listening, it refuses
// every connection; listening, it accepts each one and closes it at once, counting them, so
// that a client sees a server that never answers.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    if (!listening) return;
    EXPECT_EQ(::listen(m_fd, 8), 0);
    m_acceptor = std::thread([this] {
      for (;;) {
        const int connection = ::accept(m_fd, nullptr, nullptr);
        if (connection < 0) return;
        ++m_accepted;
        ::close(connection);
      }
    });
  }
  ~LoopbackPort() {
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_acceptor.joinable()) m_acceptor.join();
    ::close(m_fd);
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  unsigned port() const { return m_port; }
  int accepted() const { return m_accepted.load(); }

 private:
  int m_fd = -1;
  unsigned m_port = 0;
  std::atomic<int> m_accepted{0};
  std::thread m_acceptor;
};

// The login page as a user leaves it before pressing Next: a free workbook chosen and the
// sandbox login typed.
QString readyToLogin(CQuarrixDlg& dlg, const Scratch& scratch) {
  useSandboxPort(dlg);
  const QString book = scratch.copy("handmade_formulas.xlsx", "Book.xlsx");
  browse(dlg, book);
  typeLogin(dlg);
  return book;
}

using Boxes = std::map<int, QString>;

Boxes loginBoxes(const CQuarrixDlg& dlg) {
  Boxes boxes;
  for (int id : {1007, 1008, 1009, 1011}) boxes[id] = text(dlg, id);
  return boxes;
}

TEST(LoginStep, EachFailureInItsOrderWithItsMessageAndEffects) {
  struct Row {
    const char* name;
    std::function<void(CQuarrixDlg&, const Scratch&)> arrange;
    Message expected;
    std::set<int> emptied;  // of the boxes 1007, 1008, 1009, 1011; the others keep their text
    int focus;              // the box that gets the focus, or 0 where it stays
  };
  const std::vector<Row> rows = {
      {"file in use goes before an empty login",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         s.write(".~lock.Book.xlsx#", "someone,host,2026");
         setText(dlg, 1007, "");
       },
       kInUse,
       {1011},
       0},
      {"folder chosen as the workbook",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         QDir().mkpath(s.path("data.xls.old"));
         browse(dlg, s.path("data.xls.old"));
       },
       kInUse,
       {1011},
       0},
      {"empty login and password give the login message only",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         setText(dlg, 1007, "");
         setText(dlg, 1008, "");
       },
       kEnterLogin,
       {},
       1007},
      {"empty password",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         setText(dlg, 1008, "");
       },
       kEnterPassword,
       {},
       1008},
      {"server in other letter case",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         setText(dlg, 1009, "LocalHost");
       },
       kNoConnection,
       {1009},
       1009},
      {"server given as the loopback address",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         setText(dlg, 1009, "127.0.0.1");
       },
       kNoConnection,
       {1009},
       1009},
      {"server with a trailing blank",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         setText(dlg, 1009, "localhost ");
       },
       kNoConnection,
       {1009},
       1009},
      {"wrong server goes before a missing workbook",
       [](CQuarrixDlg& dlg, const Scratch&) {
         useSandboxPort(dlg);
         typeLogin(dlg);
         setText(dlg, 1009, "db.example.com");
       },
       kNoConnection,
       {1009},
       1009},
      {"no workbook chosen",
       [](CQuarrixDlg& dlg, const Scratch&) {
         useSandboxPort(dlg);
         typeLogin(dlg);
       },
       kSelectPath,
       {1011},
       0},
      {"file name of 171 characters",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         useSandboxPort(dlg);
         browse(dlg, s.copy("handmade_biff8.xls", QString(167, 'n') + ".xls"));
         typeLogin(dlg);
       },
       kInvalidName,
       {1011},
       0},
      {"wrong password",
       [](CQuarrixDlg& dlg, const Scratch& s) {
         readyToLogin(dlg, s);
         typeLogin(dlg, "not-the-password");
       },
       kNoConnection,
       {1007, 1008},
       1007},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    CQuarrixDlg dlg;
    row.arrange(dlg, scratch);
    dlg.control(row.focus == 1007 ? 1008 : 1007)->setFocus();
    QWidget* focusBefore = dlg.focusWidget();
    Boxes expected = loginBoxes(dlg);
    for (int id : row.emptied) expected[id].clear();

    MessageLog log;
    click(dlg, 1004);
    EXPECT_EQ(log.messages, std::vector<Message>{row.expected});
    EXPECT_EQ(loginBoxes(dlg), expected);
    EXPECT_EQ(dlg.focusWidget(), row.focus != 0 ? dlg.control(row.focus) : focusBefore);
    EXPECT_FALSE(dlg.listingInProgress());
    EXPECT_TRUE(onLoginPage(dlg));
  }
}

TEST(LoginStep, InUseTestRunsOnlyOnTheFirstNextAfterBrowse) {
  Scratch scratch;
  CQuarrixDlg dlg;
  readyToLogin(dlg, scratch);
  setText(dlg, 1007, "");
  {
    MessageLog log;
    click(dlg, 1004);
    EXPECT_EQ(log.messages, std::vector<Message>{kEnterLogin});
  }
  // Opened elsewhere only now: the second Next no longer asks.
  scratch.write("~$Book.xlsx", "owner");
  typeLogin(dlg);
  MessageLog log;
  click(dlg, 1004);
  ASSERT_TRUE(listingFinished(dlg));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(onWorksheetPage(dlg));
}

// The limit counts characters: 170 of them pass even when they take 250 bytes.
TEST(LoginStep, FileNameOf170CharactersPassesWhateverItsBytes) {
  Scratch scratch;
  CQuarrixDlg dlg;
  const QString name = QString(80, QChar(0xE9)) + QString(86, 'n') + ".xls";
  ASSERT_EQ(name.size(), 170);
  ASSERT_EQ(name.toUtf8().size(), 250);
  MessageLog log;
  ASSERT_TRUE(listWorkbook(dlg, scratch.copy("handmade_biff8.xls", name)));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(onWorksheetPage(dlg));
  EXPECT_EQ(text(dlg, 1054), QString(80, QChar(0xE9)) + QString(86, 'n'));
}

TEST(LoginStep, PortWalkStopsAtTheFirstServerThatLetsIn) {
  const unsigned sandboxPort = sandbox::endpoint().port;
  struct Row {
    const char* name;
    bool rightPassword;
    bool connects;
    int silentAttempts;  // connections the listening port without a server must have seen
  };
  const std::vector<Row> rows = {
      {"later port reached after two without a server", true, true, 1},
      {"wrong password tries every port", false, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    CQuarrixDlg dlg;
    LoopbackPort refused(false);
    LoopbackPort silent(true);
    readyToLogin(dlg, scratch);
    if (row.rightPassword) {
      dlg.setServerPorts({refused.port(), silent.port(), sandboxPort, silent.port()});
    } else {
      dlg.setServerPorts({silent.port(), refused.port(), sandboxPort, silent.port()});
      typeLogin(dlg, "not-the-password");
    }
    MessageLog log;
    click(dlg, 1004);
    ASSERT_TRUE(listingFinished(dlg));
    EXPECT_EQ(silent.accepted(), row.silentAttempts);
    ASSERT_NE(dlg.ServerConnection(), nullptr);
    EXPECT_EQ(dlg.ServerConnection()->isConnected(), row.connects);
    if (row.connects) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_TRUE(onWorksheetPage(dlg));
    } else {
      EXPECT_EQ(log.messages, std::vector<Message>{kNoConnection});
      EXPECT_EQ(text(dlg, 1007), "");
      EXPECT_EQ(text(dlg, 1008), "");
      EXPECT_EQ(text(dlg, 1009), "localhost");
      EXPECT_TRUE(onLoginPage(dlg));
    }
  }
}

// A group box comes after the controls it frames and lies above them: clicks must still
// reach the controls.
TEST(LoginPage, group_boxes_let_clicks_through_to_their_controls) {
  CQuarrixDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  for (int id : {1009, 1008, 1007}) {
    const QWidget* control = dlg.control(id);
    EXPECT_EQ(dlg.childAt(control->geometry().center()), control) << id;
  }
  QTest::mouseClick(dlg.control(1008), Qt::LeftButton);
  EXPECT_EQ(dlg.focusWidget(), dlg.control(1008));
  ChooserStub chooser;
  chooser.code = CFolderDialog::kCancelled;
  QTest::mouseClick(dlg.control(1012), Qt::LeftButton);
  EXPECT_EQ(chooser.runs, 1);
}

// The conversion goes on with the login's connection: connected, no database selected, and
// the session settings in force.
TEST(LoginStep, KeepsItsConnectionForTheConversion) {
  Scratch scratch;
  CQuarrixDlg dlg;
  MessageLog log;
  ASSERT_TRUE(listWorkbook(dlg, scratch.copy("handmade_formulas.xlsx", "Book.xlsx")));
  mysql::Session* session = dlg.ServerConnection();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->isConnected());
  mysql::Rows rows;
  ASSERT_TRUE(session->query("SELECT DATABASE(), @@sql_mode, @@character_set_client", rows).isOk());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0][0].has_value());
  EXPECT_NE(rows[0][1].value_or("").find("NO_BACKSLASH_ESCAPES"), std::string::npos);
  EXPECT_EQ(rows[0][2].value_or(""), "utf8mb4");
}

}  // namespace
