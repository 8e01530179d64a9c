// celqor: the desktop application.

#include "base/process_setup.h"
#include "shell/shell_app.h"

int main(int argc, char** argv) {
  celqor::setup_process(argv);
  return celqor::shell::run(argc, argv);
}
