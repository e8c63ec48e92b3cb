#include "wizard/message_box.h"

#include <QMessageBox>

namespace wizard {
namespace {

MessageHandler& currentHandler() {
  static MessageHandler handler;
  return handler;
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return QMessageBox::NoIcon;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer showMessage(QWidget* owner, const QString& text, MessageIcon icon) {
  if (currentHandler()) return currentHandler()(text, icon);
  const bool question = icon == MessageIcon::Question;
  QMessageBox box(boxIcon(icon), "Message", text,
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
  const int pressed = box.exec();
  if (!question) return MessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

ScopedMessageHandler::ScopedMessageHandler(MessageHandler handler)
    : m_previous(std::exchange(currentHandler(), std::move(handler))) {}

ScopedMessageHandler::~ScopedMessageHandler() { currentHandler() = std::move(m_previous); }

}  // namespace wizard
