// The page operations of the wizard window: each is the fixed list of controls it shows,
// hides, enables and disables, in the order the window's design gives them.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "convert/conversion.h"
#include "wizard/check_list_box.h"
#include "wizard/look.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

void CQuarrixDlg::ShowWorksheetPage(const QString& countText) {
  onWindowThread([this, countText] {
    showIds({1020, 1019}, true);
    static_cast<QLabel*>(control(1020))->setText(countText);
    showIds({1055, 1029, 1054, 1056, 1053, 1028}, true);
    showIds({1013, 1017, 1014, 1015, 1016, 1009, 1007, 1008, 1011, 1012, 1018}, false);
    showIds({1004}, false);
    showIds({1001, 1057}, true);
  });
}

void CQuarrixDlg::ShowLoginPage() {
  onWindowThread([this] {
    control(1007)->setFocus();
    static_cast<CCheckListBox*>(control(1056))->clear();
    showIds({1001, 1006}, false);
    showIds({1004}, true);
    showIds({1055, 1020, 1019, 1029, 1054, 1056, 1053, 1028, 1017, 1057}, false);
    showIds({1013, 1017, 1014, 1015, 1016, 1009, 1007, 1008, 1011, 1012, 1018}, true);
    // The server box and the database name keep their texts.
    for (int id : {1011, 1007, 1008}) static_cast<QLineEdit*>(control(id))->clear();
    static_cast<QCheckBox*>(control(1057))->setChecked(false);
  });
}

void CQuarrixDlg::EnterConvertingState() {
  onWindowThread([this] {
    showIds({1005}, true);
    showIds({1001, 1006}, false);
    enable({1057, 1056, 1054}, false);
  });
}

void CQuarrixDlg::ShowProgressControls() {
  onWindowThread([this] { showIds({1022, 1025, 1023, 1024, 1000}, true); });
}

void CQuarrixDlg::uncheckAllWorksheets() {
  auto* list = static_cast<CCheckListBox*>(control(1056));
  for (int i = 0; i < list->count(); ++i) list->setChecked(i, false);
  static_cast<QCheckBox*>(control(1057))->setChecked(false);
}

void CQuarrixDlg::RestoreWorksheetPage() {
  onWindowThread([this] {
    showIds({1005}, false);
    showIds({1001, 1006}, true);
    enable({1057, 1056, 1054}, true);
    uncheckAllWorksheets();
  });
}

void CQuarrixDlg::RecoverWorksheetPage() {
  onWindowThread([this] {
    showIds({1022, 1025, 1023, 1024, 1000}, false);
    setEnabled(true);
    if (m_conversionWaitWindow != nullptr) m_conversionWaitWindow->hide();
    showIds({1005}, false);
    showIds({1001}, true);
    enable({1057, 1056, 1054}, true);
  });
}

void CQuarrixDlg::ShowSummaryPage(const QString& skippedCountText) {
  onWindowThread([this, skippedCountText] {
    showIds({1030, 1027}, true);
    showIds({1001, 1005, 1006, 1004}, false);
    showIds({1022, 1025, 1023, 1024, 1000}, false);
    showIds({1029, 1054, 1056, 1053, 1028, 1017, 1057, 1055, 1021}, false);
    showIds({1035, 1042, 1036, 1043}, true);
    showIds({1019, 1020}, false);
    showIds({1044, 1045, 1046, 1047}, true);
    static_cast<QLabel*>(control(1047))->setText(skippedCountText);
    showIds({1041, 1040, 1039, 1037}, true);
    showIds({1003, 1002}, false);
    update();
  });
}

void CQuarrixDlg::setSummarySentence(bool succeeded) {
  onWindowThread([this, succeeded] {
    const std::string_view sentence =
        succeeded ? convert::kSucceededSentence : convert::kErrorsSentence;
    auto* label = static_cast<QLabel*>(control(1037));
    label->setText(QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size())));
    // The longer sentence takes two lines of the box's width, ending above "Save to:".
    label->setGeometry(succeeded ? wizard::dialogRect(21, 72, 324, 13)
                                 : wizard::dialogRect(21, 63, 380, 17));
  });
}
