#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one door through which the program shows a message box: caption "Message", an icon,
// and OK or, for questions, Yes and No. Tests replace the door to read the text and answer.
// Main thread only (workers reach it through the window's blocking queued calls).
namespace wizard {

enum class MessageIcon { None, Information, Exclamation, Stop, Question };
enum class MessageAnswer { Ok, Yes, No };

// Shows `text` owned by `owner` and returns the button pressed. A Question has Yes and No;
// every other icon has OK alone.
MessageAnswer showMessage(QWidget* owner, const QString& text, MessageIcon icon);

using MessageHandler = std::function<MessageAnswer(const QString& text, MessageIcon icon)>;

// Replaces the door for as long as it lives (tests).
class ScopedMessageHandler {
 public:
  explicit ScopedMessageHandler(MessageHandler handler);
  ~ScopedMessageHandler();
  ScopedMessageHandler(const ScopedMessageHandler&) = delete;
  ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

 private:
  MessageHandler m_previous;
};

}  // namespace wizard
