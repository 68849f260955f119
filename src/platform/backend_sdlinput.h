// What the SDL window code asks of the SDL input code: opening and closing
// the devices and turning SDL's input events into the game's events.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// The key names, the "cursor" device, the joysticks present and the aliases.
void sdl_input_open();
// Closes every device ("Closing input devices").
void sdl_input_close();
// Queues the game events for one SDL input event; false when it is not input.
bool sdl_input_event(const SDL_Event& ev);
// The set-1 scan code (+256 when extended) of an SDL scancode, or -1.
int sdl_scancode_to_scan(SDL_Scancode sc);
// The clock of time_now() for an SDL event time stamp (milliseconds).
TimeValue sdl_event_time(Uint32 timestamp);
