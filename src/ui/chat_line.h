// The chat line (menu screen 16): one edit line handed to the console with
// Enter, a history of the lines it took, and the message area's scrolling.
#pragma once

#include <cstdint>
#include <string>

#include "files/settings.h"

// The line being edited, with the prompt as its label.
extern TextSetting chat_text;
constexpr int chat_history_lines = 100;
constexpr int chat_history_width = 120;  // characters kept of each line, with the terminator
// Lines the message area is scrolled back by while the chat line is open.
extern int message_scroll;
constexpr int message_scroll_max = 950;

// Opens the chat line, its cursor at the end of the text. Code is the key
// that opened it: the character that key types next is not taken as text.
void chat_line_open(uint32_t code = 0);
// The opening key was released: from now on every character is text.
void chat_line_key_released(uint32_t code);
// Enter, the history and the scrolling keys, and the opening key's own
// character; true when the key was taken here, false for the edit line.
bool chat_line_key(uint32_t code);
// History entry n, newest first ("" beyond the last).
std::string chat_history_line(int n);
// Empties the history and the line (tests, a new run).
void chat_line_reset();
