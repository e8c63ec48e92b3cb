#include "wizard/about_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <utility>

#include "wizard/links.h"
#include "wizard/look.h"

namespace {

// A label drawn in the accent colour under a hand cursor that opens `url` when clicked.
class LinkLabel : public QLabel {
 public:
  LinkLabel(int id, const QString& text, QUrl url, QWidget* parent)
      : QLabel(text, parent), m_url(std::move(url)) {
    setObjectName(QString::number(id));
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, wizard::AccentColour());
    setPalette(linkPalette);
  }

 protected:
  // A click is a press and release on the label, as with a button.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      wizard::openUrl(m_url);
      event->accept();
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QUrl m_url;
};

QLabel* addLabel(QWidget* parent, const QString& text, QRect units) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  wizard::placeLabel(label, units);
  return label;
}

void addLink(QWidget* parent, int id, const QString& text, const QUrl& url, QRect units) {
  auto* link = new LinkLabel(id, text, url, parent);
  wizard::placeLabel(link, units);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Quarrix"));
  setModal(true);
  setFont(wizard::DialogFont());
  wizard::usePanelBackground(this);
  setFixedSize(wizard::dialogRect(0, 0, 279, 90).size());

  // Drawn unscaled from the top-left; without the resource the box simply shows no logo.
  QLabel* logo = addLabel(this, QString(), QRect(5, 2, 65, 60));
  logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  logo->setPixmap(QPixmap(QStringLiteral(":/images/35.png")));

  addLabel(this, QStringLiteral("Quarrix"), QRect(93, 12, 180, 8));
  addLabel(this, QStringLiteral("Version : %1").arg(QLatin1String(wizard::kVersionText)),
           QRect(122, 22, 56, 8));
  addLabel(this, QString::fromUtf8(wizard::kNotice), QRect(115, 33, 83, 8));
  addLabel(this, QStringLiteral("Email:"), QRect(93, 47, 20, 8));

  const QString email = QString::fromUtf8(wizard::kSupportEmail);
  const QString maker = QString::fromUtf8(wizard::kMakerUrl);
  const QString product = QString::fromUtf8(wizard::kProductUrl);
  addLink(this, kEmailLinkId, email, QUrl(QStringLiteral("mailto:") + email),
          QRect(115, 47, 92, 8));
  addLink(this, kMakerLinkId, maker, QUrl(maker), QRect(93, 58, 102, 8));
  addLink(this, kProductLinkId, product, QUrl(product), QRect(93, 67, 120, 8));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QString::number(kOkId));
  ok->setGeometry(wizard::dialogRect(222, 73, 50, 14));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

QWidget* CAboutDlg::control(int id) const {
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
