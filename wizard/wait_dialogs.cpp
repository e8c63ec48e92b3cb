#include "wizard/wait_dialogs.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "wizard/look.h"

namespace {

QPoint onPrimaryScreen(QPoint position) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().topLeft() + position : position;
}

}  // namespace

WaitDialog::WaitDialog(QWidget* parent, QSize size, int labelId, QRect labelRect,
                       const QString& text, QPoint screenPosition)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_label(new QLabel(text, this)),
      m_screenPosition(screenPosition) {
  setModal(false);
  setFont(wizard::DialogFont());
  wizard::usePanelBackground(this);
  setFixedSize(wizard::dialogRect(0, 0, size.width(), size.height()).size());
  m_label->setObjectName(QString::number(labelId));
  m_label->setTextFormat(Qt::PlainText);
  wizard::placeLabel(m_label, labelRect);
}

QWidget* WaitDialog::control(int id) const {
  return m_label->objectName() == QString::number(id) ? m_label : nullptr;
}

void WaitDialog::setVisible(bool visible) {
  if (visible) move(onPrimaryScreen(m_screenPosition));
  QDialog::setVisible(visible);
}

// QDialog would reject on Escape and look for a default button on Enter; here both only hide,
// so the owner can show the same dialog again.
void WaitDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      hide();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// A frameless window has no border of its own; a one-pixel line keeps it apart from the
// window beneath.
void WaitDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

CNextBDialog::CNextBDialog(QWidget* parent)
    : WaitDialog(parent, QSize(180, 26), kLabelId, QRect(6, 10, 171, 8),
                 QStringLiteral("Establishing connection with database please wait\u2026"),
                 QPoint(550, 450)) {}

CConvertDlg::CConvertDlg(QWidget* parent)
    : WaitDialog(parent, QSize(170, 26), kLabelId, QRect(9, 7, 150, 8),
                 QStringLiteral("Calculating database parameters please wait\u2026"),
                 QPoint(470, 410)) {}
