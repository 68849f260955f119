// Laying the open menu screen out in the window and drawing it over the
// frame: a panel with the title, one row per item (label on the left, the
// value or slider on the right), the highlighted row banded.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "files/font.h"
#include "files/texture.h"
#include "render/text.h"
#include "ui/chat_line.h"
#include "ui/menu.h"

namespace {

// The panel and its rows, in pixels (y down).
struct MenuGeometry {
  // Window pixels with y down. x0 and x1 bound the panel across, and the title and row values are
  // tops and heights measured from the window's top.
  float x0 = 0, x1 = 0;  // the panel
  float title_top = 0, title_height = 0;
  float rows_top = 0, row_height = 0;
  float value_x = 0;  // where values and sliders start
  // An index into the list shown_items returns, not into the screen's items, so empty entries that
  // are left out never take a row.
  int first = 0;      // the first visible row
  int rows = 0;       // rows that fit
};

// The items a screen shows, in order (the empty entries of a short page left out).
std::vector<int> shown_items(int screen) {
  // The indexes stay those of menu_screens[screen].items, so a row maps back to its item as
  // items[shown[row]].
  std::vector<int> shown;
  const std::vector<MenuItem>& items = menu_screens[screen].items;
  for (size_t i = 0; i < items.size(); i++) {
    if (!menu_item_empty(screen, items[i])) shown.push_back(static_cast<int>(i));
  }
  return shown;
}

// menu_layout writes this, and draw_menu, number_draw and graphics_notes_draw read it in the same
// frame. draw_menu lays the screen out before drawing, so the geometry always matches the current
// window.
MenuGeometry geometry;

const BikeInfo* selected_bike_info() {
  return bike_info_find(choice_setting_text(&setting_bike));
}

// The value a number item shows: physical units for the setup's springs,
// preloads, oil level and sprockets, else the number itself.
std::string number_value_text(const NumberSetting* n) {
  // When no bike matches the chosen name, every item falls through to menu_number_text.
  const BikeInfo* info = selected_bike_info();
  // Items are matched by address, so only these seven setting objects get physical units. The
  // suspension displays take the value divided by 100, and the sprocket displays take the raw
  // value.
  float t = static_cast<float>(n->value / 100);
  float v = static_cast<float>(n->value);
  if (info) {
    if (n == &setting_fork_spring_rate_adjustment) return setup_display_fork_spring(info, t);
    if (n == &setting_fork_preload_adjustment) return setup_display_fork_preload(info, t);
    if (n == &setting_fork_oil_level_adjustment) return setup_display_fork_oil_level(info, t);
    if (n == &setting_shock_spring_rate_adjustment) return setup_display_shock_spring(info, t);
    if (n == &setting_shock_preload_adjustment) return setup_display_shock_preload(info, t);
    if (n == &setting_front_sprocket_adjustment) return setup_display_front_sprocket(info, v);
    if (n == &setting_rear_sprocket_adjustment) return setup_display_rear_sprocket(info, v);
  }
  return menu_number_text(n);
}

}  // namespace

void menu_layout(int w, int h) {
  // Nothing is laid out when no screen is open or the window has no height, because row_height
  // comes from h and rows divides by it.
  if (menu_screen < 0 || menu_screen >= static_cast<int>(menu_screens.size()) || h <= 0) return;
  int screen = menu_screen;
  std::vector<MenuItem>& items = menu_screens[screen].items;
  for (MenuItem& m : items) {
    // Paged entries take their label from the page open now, so turning a page relabels them here.
    // An index beyond a short page gets an empty label.
    if (m.action == MenuAction::picker_entry || m.action == MenuAction::demo_entry ||
        m.action == MenuAction::series_entry) {
      const char* t = menu_entry_text(screen, m.entry);
      m.label = t ? t : "";
    }
    // Every rectangle is cleared first, so items that are scrolled out of sight or not shown keep
    // an empty rectangle.
    m.x0 = m.y0 = m.x1 = m.y1 = 0;
    m.slider_left = m.slider_right = 0;
  }
  MenuGeometry& g = geometry;
  // The panel is 92% of the width, but never wider than 1.25 times the height. For a 1280 × 720
  // window: width = min(1177.6, 900) = 900, x0 = 190, x1 = 1090, row_height ≈ 27.7, rows_top =
  // 100.8, and rows = (684 − 100.8) / 27.7 ≈ 21.
  float width = std::min(static_cast<float>(w) * 0.92f, h * 1.25f);
  g.x0 = (w - width) / 2;
  g.x1 = g.x0 + width;
  g.title_top = h * 0.04f;
  g.title_height = h / 14.0f;
  g.rows_top = h * 0.14f;
  g.row_height = h / 26.0f;
  g.value_x = g.x0 + width * 0.55f;
  g.rows = std::max(1, static_cast<int>((h * 0.95f - g.rows_top) / g.row_height));
  // Screens with notes under their items keep room for them.
  if (screen == menu_graphics) g.rows = std::max(1, g.rows - 4);
  std::vector<int> shown = shown_items(screen);
  int count = static_cast<int>(shown.size());
  // at is the highlighted item's place in the shown list. A highlight that is not shown gives at
  // == count.
  int at = static_cast<int>(std::find(shown.begin(), shown.end(), menu_item) - shown.begin());
  g.first = 0;
  // This keeps the highlight near the middle. With 30 shown, 21 rows and at = 12, first = clamp(2,
  // 0, 9) = 2. With at = 24, the value 14 is clamped to 9, the last full page. A hidden highlight
  // (at == count) also scrolls to the end.
  if (count > g.rows) g.first = std::clamp(at - g.rows / 2, 0, count - g.rows);
  float pad = g.row_height * 0.4f;
  for (int r = 0; r < g.rows && g.first + r < count; r++) {
    MenuItem& m = items[shown[g.first + r]];
    float top = g.rows_top + r * g.row_height;
    m.x0 = static_cast<int>(g.x0);
    m.x1 = static_cast<int>(g.x1);
    m.y0 = static_cast<int>(top);
    m.y1 = static_cast<int>(top + g.row_height);
    if (m.kind == MenuItemKind::number) {
      // The slider leaves room on its right for the value.
      m.slider_left = static_cast<int>(g.value_x + pad);
      m.slider_right = static_cast<int>(g.x1 - pad - width * 0.17f);
    }
  }
}

namespace {

// draw_menu sets these before drawing anything, because every helper below converts through them.
float px_w = 1, px_h = 1;  // the window, pixels

// Pixels (y down) to the 2D projection (height 1, y up).
float gx(float x) {
  return x / px_h;
}
float gy(float y) {
  return 1 - y / px_h;
}

// Texturing is turned off on each call so the flat colour shows after text has been drawn. y0 and
// y1 are pixel tops and bottoms, which gy flips.
void rect_fill(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex2f(gx(x0), gy(y1));
  glVertex2f(gx(x1), gy(y1));
  glVertex2f(gx(x1), gy(y0));
  glVertex2f(gx(x0), gy(y0));
  glEnd();
}

// Text with its line of height size pixels, the top at (x, top).
void text_px(float x, float top, float size, float grey, const char* s, bool right = false) {
  // The origin moves to the line's bottom (top + size, flipped), and the scale makes one
  // projection unit of text equal size pixels. With right set, x is the text's right end.
  glPushMatrix();
  glTranslatef(gx(x), gy(top + size), 0);
  glScalef(size / px_h, size / px_h, 1);
  if (right)
    text_draw_right(grey, grey, grey, 1, 0, s);
  else
    text_draw_shadowed(grey, grey, grey, 1, s);
  glPopMatrix();
}

void text_centred_px(float x0, float x1, float top, float size, float r, float g, float b,
                     const char* s) {
  glPushMatrix();
  glTranslatef(gx(x0), gy(top + size), 0);
  glScalef(size / px_h, size / px_h, 1);
  // The width is passed in text units, (x1 − x0) / size, because the matrix is already scaled by
  // size.
  text_draw_centred_shadowed(r, g, b, 1, 0, (x1 - x0) / size, s);
  glPopMatrix();
}

void number_draw(const MenuItem& m, float top, float size, float right) {
  const NumberSetting* n = m.number;
  float mid = top + geometry.row_height / 2;
  float l = m.slider_left, r = m.slider_right;
  rect_fill(l, mid - 2, r, mid + 2, 0.1f, 0.1f, 0.1f, 0.8f);
  // f is the value's share of the range. With min 0, max 200 and value 50, f is 0.25 and the knob
  // sits a quarter of the way along. An empty range gives 0, and values outside the range are
  // clamped to the ends.
  float f = n->max > n->min ? static_cast<float>((n->value - n->min) / (n->max - n->min)) : 0;
  float knob = l + std::clamp(f, 0.0f, 1.0f) * (r - l);
  rect_fill(l, mid - 2, knob, mid + 2, 1, 0.55f, 0.1f, 1);
  float k = geometry.row_height * 0.3f;
  rect_fill(knob - k / 2, mid - k, knob + k / 2, mid + k, 1, 1, 1, 1);
  text_px(right, top + (geometry.row_height - size) / 2, size, 1, number_value_text(n).c_str(),
          true);
}

void quit_screen_draw(int w, int h) {
  // The quit screen dims the whole window and draws only two centred lines, with no panel and no
  // items.
  rect_fill(0, 0, w, h, 0, 0, 0, 0.55f);
  text_centred_px(0, w, h * 0.36f, h / 9.0f, 1, 0.6f, 0.1f, "Dunerig");
  text_centred_px(0, w, h * 0.52f, h / 24.0f, 1, 1, 1,
                  "Press any key to exit or ESC to keep playing");
}

// The chat line across the window, the prompt and the text with its cursor.
void chat_screen_draw(int w, int h) {
  const std::vector<MenuItem>& items = menu_screens[menu_chat].items;
  if (items.empty()) return;
  // The chat screen's first item holds only the editing cursor. The prompt and the text come from
  // chat_text, and an empty item list draws nothing.
  const MenuItem* m = &items[0];
  float size = h / 30.0f;
  float top = h * 0.42f;
  rect_fill(0, top - size * 0.25f, w, top + size * 1.25f, 0, 0, 0, 0.7f);
  float x = size * 0.5f;
  text_px(x, top, size, 1, chat_text.label);
  // text_width is in text units, so multiplying by size gives pixels and puts the text right after
  // the prompt.
  x += text_width(chat_text.label) * size;
  text_px(x, top, size, 1, chat_text.text);
  // The cursor is clamped to the text length, so a cursor past the end draws at the end of the
  // text.
  std::string before(chat_text.text, std::min<size_t>(m->cursor, strlen(chat_text.text)));
  float cx = x + text_width(before.c_str()) * size;
  rect_fill(cx, top, cx + 2, top + size, 1, 1, 1, 1);
}

// The notes under "Graphics/Sound Setup".
void graphics_notes_draw(float top, float size) {
  // Only the first three presets have names. When graphics_preset_current gives the high-detail
  // preset or -1, no "Current Settings" line is drawn and the other lines move up.
  static const char* const names[] = {"Compatibility", "High FPS", "Normal"};
  int preset = graphics_preset_current();
  float x = geometry.x0 + size * 0.5f;
  float line = size * 1.25f;
  if (preset >= 0 && preset <= 2) {
    std::string s = std::string("Current Settings: ") + names[preset];
    text_px(x, top, size, 1, s.c_str());
    top += line;
  }
  std::string driver =
      std::string("Driver info: ") + (menu_host.driver_info ? menu_host.driver_info : "");
  text_px(x, top, size * 0.8f, 0.8f, driver.c_str());
  top += line;
  text_px(x, top, size * 0.8f, 0.8f, "Some settings will not take effect until next restart");
}

// "Available" or "Not Available" beside the method and shader items.
const char* availability(const MenuItem& m) {
  if (m.choice == &setting_render_texture) {
    // A render method other than "Hardware/Direct" always reads Available. That choice depends on
    // the host's FBO support.
    if (strcmp(choice_setting_text(m.choice), "Hardware/Direct") != 0) return "Available";
    return menu_host.has_fbo ? "Available" : "Not Available";
  }
  if (m.choice == &setting_use_shader) return menu_host.has_shaders ? "Available" : "Not Available";
  return nullptr;
}

}  // namespace

void draw_menu(int w, int h) {
  if (menu_screen < 0 || menu_screen >= static_cast<int>(menu_screens.size()) || h <= 0) return;
  px_w = static_cast<float>(w);
  px_h = static_cast<float>(h);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The quit and chat screens return before menu_layout and the panel are drawn.
  if (menu_screen == menu_quit) {
    quit_screen_draw(w, h);
    return;
  }
  if (menu_screen == menu_chat) {
    chat_screen_draw(w, h);
    return;
  }
  // Layout runs every frame, so a resized window, a turned page or a moved highlight shows at
  // once.
  menu_layout(w, h);
  const MenuGeometry& g = geometry;
  const MenuScreen& s = menu_screens[menu_screen];
  std::vector<int> shown = shown_items(menu_screen);
  // For example, with 30 shown, first = 9 and 21 rows, visible is min(21, 21) = 21.
  int visible = std::min(g.rows, static_cast<int>(shown.size()) - g.first);
  float bottom = g.rows_top + visible * g.row_height + g.row_height * 0.5f;
  if (menu_screen == menu_graphics) bottom += g.row_height * 4;
  // The series panel runs to 97% of the window height, which leaves the space below the items for
  // the standings.
  if (menu_screen == menu_series) bottom = h * 0.97f;  // the standings fill the rest
  rect_fill(g.x0, g.title_top - g.row_height * 0.3f, g.x1, bottom, 0, 0, 0, 0.75f);
  text_centred_px(g.x0, g.x1, g.title_top, g.title_height, 1, 0.6f, 0.1f, s.title);
  float size = g.row_height * 0.72f;
  float pad = g.row_height * 0.4f;
  float right = g.x1 - pad;
  char buf[128];
  for (int r = 0; r < visible; r++) {
    int index = shown[g.first + r];
    const MenuItem& m = s.items[index];
    float top = g.rows_top + r * g.row_height;
    float text_top = top + (g.row_height - size) / 2;
    // The highlight is compared by item index, not by row.
    bool lit = index == menu_item;
    float grey = lit ? 1.0f : 0.85f;
    // The series_enter row always has a band, faint when it is not highlighted, and its text is a
    // little dimmer than other rows.
    if (m.action == MenuAction::series_enter) {
      // The way on in a series stands out on its own green band.
      rect_fill(g.x0, top, g.x1, top + g.row_height, 0, 1, 0, lit ? 0.8f : 0.3f);
      grey = lit ? 0.9f : 0.72f;
    } else if (lit) {
      rect_fill(g.x0, top, g.x1, top + g.row_height, 0.9f, 0.45f, 0.05f, 0.55f);
    }
    text_px(g.x0 + pad, text_top, size, grey, menu_item_label(m));
    switch (m.kind) {
      case MenuItemKind::button:
        break;
      case MenuItemKind::choice: {
        std::string v = choice_setting_text(m.choice);
        if (m.picker_title) v += " ...";
        text_px(right, text_top, size, grey, v.c_str(), true);
        if (const char* a = availability(m)) {
          bool ok = strcmp(a, "Available") == 0;
          glPushMatrix();
          // The availability note sits at value_x at 80% of the text size. It is green-tinted when
          // available and red-tinted when not.
          glTranslatef(gx(g.value_x), gy(text_top + size * 0.8f), 0);
          glScalef(size * 0.8f / px_h, size * 0.8f / px_h, 1);
          text_draw(ok ? 0.5f : 1, ok ? 1 : 0.4f, 0.5f, 1, a);
          glPopMatrix();
        }
        break;
      }
      case MenuItemKind::number:
        number_draw(m, top, size, right);
        break;
      case MenuItemKind::text: {
        const char* t = m.text->text;
        float x = g.value_x + pad;
        text_px(x, text_top, size, 1, t);
        if (lit) {
          // The cursor bar is drawn only on the highlighted text item, after the characters that
          // come before the cursor, which is clamped to the text length.
          std::string before(t, std::min<size_t>(m.cursor, strlen(t)));
          float cx = x + text_width(before.c_str()) * size;
          rect_fill(cx, text_top, cx + 2, text_top + size, 1, 1, 1, 1);
        }
        break;
      }
      case MenuItemKind::binding:
        // A binding item shows no value when the host gives no binding_text. buf is the space the
        // host writes the text into.
        if (menu_host.binding_text)
          text_px(right, text_top, size, grey, menu_host.binding_text(m.binding, buf, sizeof buf),
                  true);
        break;
    }
  }
  if (menu_screen == menu_graphics)
    graphics_notes_draw(g.rows_top + visible * g.row_height + g.row_height * 0.5f, size);
  if (menu_screen == menu_series)
    draw_series_standings(g.x0, g.x1, g.rows_top + visible * g.row_height + g.row_height * 0.5f,
                          bottom - g.row_height * 0.3f, size, h);
}
