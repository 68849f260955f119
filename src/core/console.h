// The console behind the chat line: a line starting with a slash or a
// backslash is a command, any other line a chat message for the race server.
// Every result is one notice in the message area.
#pragma once

struct DataFile;

// Handles one line from the chat line. False when the line is refused (it
// then stays in the edit line); true when the menu may file it in the history.
bool console_line(const char* text);

// Forgets when the last chat line was sent (a new run, or a test).
void console_reset();

// The smallest gap between two chat lines, seconds of game_clock.
constexpr double chat_spam_interval = 2.0;
// The most bytes of one chat message sent to the server.
constexpr int chat_send_max = 466;

// Applies every "key=value" line of a bike setup file as a bike-setup key;
// lines that are not bike keys are passed over. Returns the keys applied.
int bike_setup_read(DataFile* f);
// Writes the current bike setup to "@setups/" + name (beside, then renamed
// over). False when the name is not a plain file name or the file cannot be
// written.
bool bike_setup_write(const char* name);
