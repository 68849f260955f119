// Typing and clicking into a window through the X server's test extension,
// so the game receives them exactly as it receives a player's keys and mouse.
#pragma once

// Finds the window titled title that process pid made, gives it the
// keyboard focus and keeps it as the target; false when there is none yet.
bool x_input_target(const char* title, long pid);
// Presses or releases the key of an X keysym name ("Return", "Down", "x",
// "Escape", "Pause"); false for an unknown name or no target.
bool x_key(const char* keysym, bool down);
// Presses and releases it.
bool x_key_tap(const char* keysym);
// Moves the pointer to (x, y) in the target's client area, pixels.
bool x_pointer_move(int x, int y);
// Presses or releases the left mouse button.
bool x_pointer_button(bool down);
// Closes the display connection.
void x_input_close();
