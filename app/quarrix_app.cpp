#include "app/quarrix_app.h"

#include <QIcon>

#include "app/single_instance.h"
#include "res/images.h"
#include "wizard/quarrix_dlg.h"

CQuarrixApp::CQuarrixApp(int& argc, char** argv) : QApplication(argc, argv) {}

int CQuarrixApp::run() {
  // Held until the process ends, however it ends.
  static const SingleInstanceGuard guard;
  if (!guard.acquired()) return 0;
  QIcon icon;
  for (int side : res::kIconSides) icon.addFile(res::iconPath(side));
  setWindowIcon(icon);
  CQuarrixDlg dlg;
  dlg.exec();
  return 0;
}
