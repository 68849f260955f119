// Program core: start-up and command line, the main loop and its pacing.
#pragma once

// The game's entry: start-up, the main loop and shutdown. Returns the exit status.
int game_main(int argc, char** argv);
