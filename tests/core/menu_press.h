// Pressing a menu button as a player does: open its screen, highlight it by
// its label, press space.
#pragma once

#include <cstring>
#include <vector>

#include "ui/menu.h"

inline void menu_press(int screen, const char* label) {
  menu_open(screen);
  const std::vector<MenuItem>& items = menu_screens[screen].items;
  for (size_t i = 0; i < items.size(); i++)
    if (strcmp(items[i].label, label) == 0) menu_item = static_cast<int>(i);
  menu_key(' ');
}
