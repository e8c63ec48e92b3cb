// quarrix-screenshots: renders the wizard's pages and dialogs, offscreen, into PNG files.
//
//   quarrix-screenshots FOLDER

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <cstdio>

#include "wizard/about_dlg.h"
#include "wizard/check_list_box.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

namespace {

bool save(QWidget& widget, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString(name) + ".png");
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "quarrix-screenshots: cannot write %s\n", qPrintable(path));
  return false;
}

template <class T>
T* as(CQuarrixDlg& dlg, int id) {
  return static_cast<T*>(dlg.control(id));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrix-screenshots FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  bool ok = true;

  CQuarrixDlg dlg;
  dlg.show();
  as<QLineEdit>(dlg, 1007)->setText("analyst");
  as<QLineEdit>(dlg, 1008)->setText("secret");
  as<QLineEdit>(dlg, 1011)->setText("/home/analyst/Quarterly sales.xlsx");
  ok &= save(dlg, folder, "login");

  dlg.control(1006)->show();
  as<QLineEdit>(dlg, 1054)->setText("Quarterly sales");
  auto* list = as<CCheckListBox>(dlg, 1056);
  for (const char* name : {"Summary", "Q1 2026", "Q2 2026", "Q3 2026", "Customers"}) {
    list->addItem(name);
  }
  list->setChecked(0, true);
  list->setChecked(2, true);
  dlg.ShowWorksheetPage("5");
  ok &= save(dlg, folder, "worksheets");

  dlg.EnterConvertingState();
  as<QProgressBar>(dlg, 1024)->setRange(0, 5);
  as<QProgressBar>(dlg, 1024)->setValue(1);
  as<QProgressBar>(dlg, 1023)->setValue(60);
  as<QLabel>(dlg, 1025)->setText("1 of 2 Worksheet(s) are converted.");
  dlg.ShowProgressControls();
  ok &= save(dlg, folder, "converting");

  as<QLabel>(dlg, 1039)->setText("/var/lib/mysql/Quarterly sales");
  as<QListWidget>(dlg, 1042)->addItems({"Summary", "Q2 2026"});
  as<QLabel>(dlg, 1045)->setText("2");
  dlg.ShowSummaryPage("0");
  ok &= save(dlg, folder, "summary");

  dlg.setSummarySentence(false);
  as<QListWidget>(dlg, 1043)->addItem("Q3 2026");
  as<QLabel>(dlg, 1047)->setText("1");
  ok &= save(dlg, folder, "summary_errors");

  CAboutDlg about(&dlg);
  about.show();
  ok &= save(about, folder, "about");
  CNextBDialog connecting(&dlg);
  connecting.show();
  ok &= save(connecting, folder, "wait_connection");
  CConvertDlg preparing(&dlg);
  preparing.show();
  ok &= save(preparing, folder, "wait_conversion");
  return ok ? 0 : 1;
}
