#include "wizard/quarrix_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "mysql/session.h"
#include "res/images.h"
#include "wizard/bitmap_button.h"
#include "wizard/check_list_box.h"
#include "wizard/look.h"

namespace {

enum class Kind {
  Edit,
  PasswordEdit,
  ReadOnlyEdit,
  Button,
  GroupBox,
  Label,
  CheckBox,
  CheckList,
  List,
  Picture,
  Progress,
  BitmapButton
};

struct TemplateControl {
  int id;
  Kind kind;
  const char* text;         // the template text; for a picture, the image id
  int x, y, width, height;  // dialog units
};

// Template 102 in template order, which is also the tab order.
constexpr TemplateControl kTemplate[] = {
    {1000, Kind::BitmapButton, "", 221, 234, 46, 37},
    {1007, Kind::Edit, "", 76, 137, 89, 14},
    {1008, Kind::PasswordEdit, "", 76, 167, 89, 14},
    {1012, Kind::Button, "Browse", 343, 157, 58, 17},
    {1009, Kind::Edit, "", 76, 107, 89, 14},
    {1011, Kind::ReadOnlyEdit, "", 248, 134, 152, 14},
    {1013, Kind::GroupBox, "MySQL", 10, 76, 171, 119},
    {1014, Kind::Label, "MySQL Server\t:", 17, 110, 54, 8},
    {1015, Kind::Label, "Login Name", 17, 140, 38, 8},
    {1016, Kind::Label, "Password", 17, 170, 32, 8},
    {1017, Kind::GroupBox, "MS Excel", 238, 76, 172, 119},
    {1018, Kind::Label,
     "Select MS Excel spreadsheet to convert into MySQL destination database. Click on "
     "'Browse' button to find data source.",
     248, 97, 144, 26},
    {1010, Kind::CheckBox, "Check1", 25, 212, 39, 10},
    {1053, Kind::GroupBox, "Enter Database Name", 10, 76, 171, 135},
    {1028, Kind::Label, "Enter MySQL Destination Database Name:", 21, 105, 136, 8},
    {1029, Kind::Label,
     "Select MS Excel Worksheet(s) from right panel listbox to convert into MySQL database. "
     "You can select one or more than one or All Worksheets.",
     21, 150, 148, 32},
    {1054, Kind::Edit, "", 21, 122, 149, 14},
    {1056, Kind::CheckList, "", 246, 88, 149, 107},
    {1057, Kind::CheckBox, "Select All", 246, 199, 45, 10},
    {1035, Kind::GroupBox, "Converted Worksheet(s)", 9, 108, 171, 136},
    {1036, Kind::GroupBox, "Skipped Worksheet(s)", 238, 108, 171, 136},
    {1042, Kind::List, "", 17, 123, 149, 107},
    {1043, Kind::List, "", 246, 123, 149, 107},
    {1019, Kind::Label, "Total number of Worksheet(s) :", 238, 218, 102, 8},
    {1020, Kind::Label, "", 341, 218, 19, 8},
    {1045, Kind::Label, "0", 98, 252, 54, 8},
    {1046, Kind::Label, "Skipped Worksheet(s) :", 238, 252, 76, 8},
    {1047, Kind::Label, "0", 315, 252, 85, 8},
    {1037, Kind::Label,
     "Selected MS Excel spreadsheet has been converted successfully into MySQL Database.", 21, 72,
     324, 13},
    {1039, Kind::Label, "N/A", 53, 80, 353, 17},
    {1041, Kind::GroupBox, "", 10, 60, 398, 38},
    {1040, Kind::Label, "Save to:", 21, 80, 31, 10},
    {1021, Kind::Picture, "22", 185, 101, 47, 95},
    {0, Kind::Picture, "23", 0, 0, 418, 55},
    {1022, Kind::Label, "Please wait..MS Excel conversion is in progress.", 10, 221, 154, 8},
    {1023, Kind::Progress, "", 10, 233, 198, 11},
    {1024, Kind::Progress, "", 10, 262, 198, 11},
    {1025, Kind::Label, "", 10, 248, 197, 10},
    {1044, Kind::Label, "Converted Worksheet(s) :", 10, 252, 85, 8},
    {1055, Kind::GroupBox, "Select MS Excel Worksheet(s)", 238, 76, 171, 135},
    {1026, Kind::BitmapButton, "", 20, 7, 48, 40},
};

struct RunTimeButton {
  int id;
  int x, y;  // pixels
  int normal, pressed;
};

// The navigation buttons made at set-up, in this order, each sized to its image.
constexpr RunTimeButton kRunTimeButtons[] = {
    {1001, 535, 455, 20, 21}, {1002, 395, 455, 24, 25}, {1003, 465, 455, 26, 27},
    {1004, 535, 455, 18, 19}, {1005, 535, 455, 28, 28}, {1006, 326, 455, 29, 30},
    {1027, 535, 455, 26, 27}, {1030, 465, 455, 24, 25},
};

constexpr int kActivityPeriodMs = 50;

}  // namespace

CQuarrixDlg::CQuarrixDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Quarrix");
  setWindowIcon(QIcon(res::iconPath(32)));
  setFont(wizard::DialogFont());
  setFixedSize(wizard::dialogRect(0, 0, 418, 324).size());
  wizard::usePanelBackground(this);
  createTemplateControls();
  createBitmapButtons();
  setUpLoginPage();
  connectCommands();
  m_activityTimer.setInterval(kActivityPeriodMs);
  connect(&m_activityTimer, &QTimer::timeout, this, [this] { stepActivityBar(); });
}

// A listing worker still running would call into a window that is gone.
CQuarrixDlg::~CQuarrixDlg() {
  joinConversionWorker();
  joinListingWorker();
}

QWidget* CQuarrixDlg::control(int id) const { return m_controls.value(id, nullptr); }

void CQuarrixDlg::createTemplateControls() {
  for (const TemplateControl& c : kTemplate) {
    const QRect rect = wizard::dialogRect(c.x, c.y, c.width, c.height);
    const QString text = QString::fromUtf8(c.text);
    QWidget* widget = nullptr;
    switch (c.kind) {
      case Kind::Edit:
      case Kind::PasswordEdit:
      case Kind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(this);
        if (c.kind == Kind::PasswordEdit) edit->setEchoMode(QLineEdit::Password);
        if (c.kind == Kind::ReadOnlyEdit) {
          edit->setReadOnly(true);
          edit->setFocusPolicy(Qt::NoFocus);
          QPalette palette = edit->palette();
          palette.setColor(QPalette::Base, Qt::white);
          palette.setColor(QPalette::Text, Qt::black);
          edit->setPalette(palette);
        }
        widget = edit;
        break;
      }
      case Kind::Button:
        widget = new QPushButton(text, this);
        break;
      case Kind::GroupBox: {
        auto* group = new QGroupBox(text, this);
        group->setFont(wizard::HeadingFont());
        group->setFocusPolicy(Qt::NoFocus);
        // A group box lies above the controls it frames (it comes later in template
        // order); like the platform's group boxes it must let their clicks through.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = group;
        break;
      }
      case Kind::Label: {
        // A tab in a label reads as a gap; a single blank keeps the text inside its box.
        auto* label = new QLabel(QString(text).replace('\t', ' '), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(c.height > 10);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case Kind::CheckBox:
        widget = new QCheckBox(text, this);
        widget->setFocusPolicy(c.id == 1010 ? Qt::TabFocus : Qt::StrongFocus);
        break;
      case Kind::CheckList:
        widget = new CCheckListBox(c.id, this);
        break;
      case Kind::List: {
        auto* list = new QListWidget(this);
        list->setSortingEnabled(true);
        widget = list;
        break;
      }
      case Kind::Picture: {
        auto* picture = new QLabel(this);
        const QPixmap image(res::imagePath(QString::fromUtf8(c.text).toInt()));
        picture->setPixmap(image);
        widget = picture;
        // Pictures keep their image's real size.
        if (!image.isNull()) {
          widget->setGeometry(QRect(rect.topLeft(), image.size()));
          widget->setObjectName(QString::number(c.id));
          if (c.id != 0) m_controls.insert(c.id, widget);
          continue;
        }
        break;
      }
      case Kind::Progress: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
      case Kind::BitmapButton:
        widget = new CBitmapButton(c.id, this);
        break;
    }
    widget->setGeometry(rect);
    widget->setObjectName(QString::number(c.id));
    if (c.id != 0) m_controls.insert(c.id, widget);
  }
  // The banner lies under every other control.
  for (QObject* child : children()) {
    if (child->objectName() == "0") static_cast<QWidget*>(child)->lower();
  }
}

void CQuarrixDlg::createBitmapButtons() {
  for (const RunTimeButton& b : kRunTimeButtons) {
    auto* button = new CBitmapButton(b.id, this);
    button->loadBitmaps(res::imagePath(b.normal), res::imagePath(b.pressed),
                        res::imagePath(b.normal), res::imagePath(b.pressed));
    button->move(b.x, b.y);
    if (!button->sizeToContent()) button->resize(70, 61);
    button->setFocusPolicy(Qt::StrongFocus);
    m_controls.insert(b.id, button);
  }
  static_cast<CBitmapButton*>(control(1000))->loadBitmaps(res::imagePath(31), res::imagePath(32));
  static_cast<CBitmapButton*>(control(1026))->loadBitmaps(res::imagePath(33), res::imagePath(34));
}

// The window's set-up: everything but the login page hidden, "localhost" in the server box,
// the focus in the login-name box.
void CQuarrixDlg::setUpLoginPage() {
  static_cast<QLineEdit*>(control(1009))->setText("localhost");
  showIds({1030, 1027}, false);
  static_cast<QCheckBox*>(control(1010))->setChecked(true);
  showIds({1010}, false);
  showIds({1001, 1005, 1006}, false);
  showIds({1055, 1029, 1054, 1056, 1053, 1028}, false);
  showIds({1017}, true);
  showIds(
      {1057, 1035, 1042, 1036, 1043, 1020, 1019, 1044, 1045, 1046, 1047, 1041, 1040, 1039, 1037},
      false);
  showIds({1022, 1025, 1023, 1024}, false);
  showIds({1000}, false);
  for (int id : {1037, 1040}) control(id)->setFont(wizard::BodyFont());
  // The summary page's result texts are in the accent colour.
  for (int id : {1037, 1039, 1040, 1045, 1044, 1047, 1046}) {
    QPalette palette = control(id)->palette();
    palette.setColor(QPalette::WindowText, wizard::AccentColour());
    control(id)->setPalette(palette);
  }
  control(1007)->setFocus();

  // Every key aimed at a control passes the window's key rules first.
  for (QWidget* widget : m_controls) widget->installEventFilter(this);
}

void CQuarrixDlg::connectCommands() {
  const auto onClick = [this](int id, void (CQuarrixDlg::*handler)()) {
    connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this, handler);
  };
  onClick(1003, &CQuarrixDlg::ConfirmExit);
  onClick(1027, &CQuarrixDlg::ConfirmExit);
  onClick(1026, &CQuarrixDlg::showAbout);
  onClick(1002, &CQuarrixDlg::showHelp);
  onClick(1030, &CQuarrixDlg::showHelp);
  onClick(1004, &CQuarrixDlg::OnLoginNext);
  onClick(1012, &CQuarrixDlg::OnBrowse);
  onClick(1006, &CQuarrixDlg::ShowLoginPage);
  onClick(1057, &CQuarrixDlg::OnSelectAll);
  onClick(1001, &CQuarrixDlg::OnConvert);
  onClick(1000, &CQuarrixDlg::OnStop);
  // A click on an item's check box does not always move the selection, so the ticks are
  // followed as well: Select All then always tells whether every item is ticked.
  auto* worksheetList = static_cast<CCheckListBox*>(control(1056));
  connect(worksheetList, &CCheckListBox::selectionChangedByUser, this,
          [this] { OnWorksheetSelChange(); });
  connect(worksheetList, &CCheckListBox::checkChanged, this, [this] { OnWorksheetSelChange(); });
}

void CQuarrixDlg::showIds(std::initializer_list<int> ids, bool shown) {
  for (int id : ids) control(id)->setVisible(shown);
}

void CQuarrixDlg::enable(std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) control(id)->setEnabled(enabled);
}

void CQuarrixDlg::waitServingCalls(QThread& worker) {
  // The worker may be waiting for a call into this window: serve those until it has ended.
  constexpr int kServeIntervalMs = 10;
  while (!worker.wait(QDeadlineTimer(kServeIntervalMs))) {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
}

void CQuarrixDlg::onWindowThread(const std::function<void()>& operation) {
  if (QThread::currentThread() == thread()) {
    operation();
  } else {
    QMetaObject::invokeMethod(this, operation, Qt::BlockingQueuedConnection);
  }
}

void CQuarrixDlg::startActivityTimer() {
  onWindowThread([this] { m_activityTimer.start(); });
}

void CQuarrixDlg::stopActivityTimer() {
  onWindowThread([this] { m_activityTimer.stop(); });
}

// The bar keeps the range 0 to 100 and steps by 10, starting again past the end.
void CQuarrixDlg::stepActivityBar() {
  auto* bar = static_cast<QProgressBar*>(control(1023));
  const int next = bar->value() + 10;
  bar->setValue(next > bar->maximum() ? bar->minimum() : next);
}
