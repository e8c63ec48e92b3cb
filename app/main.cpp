// quarrix: the wizard window. A second copy started by the same user ends at once, silently.

#include "app/quarrix_app.h"

int main(int argc, char** argv) {
  CQuarrixApp application(argc, argv);
  return application.run();
}
