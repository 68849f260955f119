// Start-up, the command line and shutdown.
#include "core/core.h"
#include "files/files.h"
#include "platform/platform.h"

int game_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
