// The chat line: Enter hands the line to the console; the lines it takes go
// to the front of a history that Up and Down step through; Page Up and Page
// Down scroll the message area.
#include "ui/chat_line.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "ui/menu.h"

TextSetting chat_text = {"> ", 119, false, "", ""};
int message_scroll = 0;

namespace {

std::deque<std::string> history;  // newest first
int history_at = -1;              // the entry shown, -1 for the line being written
std::string draft;                // the line being written while the history is shown

// The key that opened the line; its typed character is still to come.
uint32_t opening_key = 0;

bool is_key(uint32_t code, MenuKey key) {
  return menu_key_codes[key] != 0 && code == menu_key_codes[key];
}

MenuItem* line_item() {
  if (menu_chat >= static_cast<int>(menu_screens.size())) return nullptr;
  std::vector<MenuItem>& items = menu_screens[menu_chat].items;
  return items.empty() ? nullptr : &items[0];
}

void text_show(const std::string& s) {
  text_setting_set(&chat_text, s.c_str());
  if (MenuItem* m = line_item()) m->cursor = static_cast<int>(strlen(chat_text.text));
}

// Stores the line being edited in its slot, then shows entry `to`.
void history_move(int to) {
  to = std::clamp(to, -1, static_cast<int>(history.size()) - 1);
  if (to == history_at) return;
  if (history_at < 0) {
    draft = chat_text.text;
  } else {
    history[history_at] = chat_text.text;
  }
  history_at = to;
  text_show(history_at < 0 ? draft : history[history_at]);
}

void line_enter() {
  std::string line = chat_text.text;
  if (!menu_host.console_line || !menu_host.console_line(line.c_str())) return;
  if (history_at >= 0) history[history_at] = line;  // the entry keeps what was sent
  history.push_front(line.substr(0, chat_history_width - 1));
  if (static_cast<int>(history.size()) > chat_history_lines) history.pop_back();
  history_at = -1;
  draft.clear();
  text_show("");
}

}  // namespace

void chat_line_open(uint32_t code) {
  opening_key = code;
  menu_open(menu_chat);
}

void chat_line_key_released(uint32_t code) {
  if (code == opening_key) opening_key = 0;
}

bool chat_line_key(uint32_t code) {
  if (opening_key) {
    bool typed = code >= 32 && code < 256 && code != menu_code_delete;
    if (code != opening_key) opening_key = 0;
    if (typed) return true;  // the opening key's own character
  }
  if (is_key(code, menu_key_enter) || is_key(code, menu_key_keypad_enter)) {
    line_enter();
  } else if (is_key(code, menu_key_up)) {
    history_move(history_at + 1);
  } else if (is_key(code, menu_key_down)) {
    history_move(history_at - 1);
  } else if (is_key(code, menu_key_page_up)) {
    message_scroll = std::min(message_scroll + 1, message_scroll_max);
  } else if (is_key(code, menu_key_page_down)) {
    message_scroll = std::max(message_scroll - 1, 0);
  } else {
    return false;
  }
  return true;
}

std::string chat_history_line(int n) {
  return n >= 0 && n < static_cast<int>(history.size()) ? history[n] : std::string();
}

void chat_line_reset() {
  history.clear();
  history_at = -1;
  draft.clear();
  opening_key = 0;
  message_scroll = 0;
  text_setting_set(&chat_text, "");
}
