#pragma once

#include <QApplication>

// The application object: start-up refuses a second copy for the same user (ending it
// silently, with no window) and then runs the wizard window modally on the main thread.
// One per process, made by main().
class CQuarrixApp : public QApplication {
 public:
  CQuarrixApp(int& argc, char** argv);

  // Instance initialisation and the wizard's modal run; returns the process exit code.
  int run();
};
