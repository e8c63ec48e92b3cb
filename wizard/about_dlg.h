#pragma once

#include <QDialog>

// The modal About box: logo, product name, version, the maker's notice, and three links
// (support mail, the maker's web site, the product's page) that open through
// wizard::openUrl and leave the box open. OK, Enter and Escape close it. Controls with an
// id carry it as their objectName. Main thread only; the caller owns it (usually on the
// stack for one exec()).
class CAboutDlg : public QDialog {
 public:
  static constexpr int kOkId = 1;
  static constexpr int kEmailLinkId = 1031;
  static constexpr int kMakerLinkId = 1032;
  static constexpr int kProductLinkId = 1033;

  explicit CAboutDlg(QWidget* parent = nullptr);

  // The control with this id (OK or a link), or nullptr.
  QWidget* control(int id) const;
};
