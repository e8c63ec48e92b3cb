// quarrix: the wizard window. A second copy started by the same user ends at once, silently.

#include <QApplication>
#include <QIcon>

#include "app/single_instance.h"
#include "res/images.h"
#include "wizard/quarrix_dlg.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const SingleInstanceGuard guard;
  if (!guard.acquired()) return 0;
  QIcon icon;
  for (int side : res::kIconSides) icon.addFile(res::iconPath(side));
  QApplication::setWindowIcon(icon);
  CQuarrixDlg dlg;
  dlg.exec();
  return 0;
}
