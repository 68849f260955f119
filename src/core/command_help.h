// The game's --help and --version, and the table of option descriptions they
// print (the man page is made from the same text).
#pragma once

#include <string>
#include <vector>

// One option as --help describes it: its name, the value it takes ("" for
// none) and what it does.
struct OptionHelp {
  const char* name;
  const char* value;
  const char* text;
};

// Every option the game accepts, in the order --help lists them.
const std::vector<OptionHelp>& game_option_help();

// The whole --help text.
std::string game_usage();

// Handles --help and --version before anything else starts (no log, no
// window): prints and returns 0, or returns -1 when neither was given.
int command_line_info(int argc, char** argv);

// The names of every option the command line parser knows, for checking
// that the descriptions cover them.
std::vector<std::string> command_line_option_names();
