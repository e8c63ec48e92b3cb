// Window tests run real widgets on the offscreen platform, inside one QApplication.

#include <gtest/gtest.h>

#include <QApplication>

#include "wizard/message_box.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A message box no test expected would wait for a click forever: fail instead.
  const wizard::ScopedMessageHandler unexpected([](const QString& text, wizard::MessageIcon) {
    ADD_FAILURE() << "unexpected message box: " << text.toStdString();
    return wizard::MessageAnswer::No;
  });
  return RUN_ALL_TESTS();
}
