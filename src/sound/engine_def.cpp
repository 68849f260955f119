// Engine sound definitions: the built-in four-stroke, two-stroke and 50, the
// ".braap" reader, the exhaust-pipe resonator set-up, and the sound tables of
// recorded engine cycles with the recordings they share.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/files.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

// Limits that keep a hostile table from allocating without bound; far above
// anything a real table holds.
constexpr int table_side_max = 256;         // rows or columns
constexpr int table_cells_max = 4096;       // rows × columns
constexpr int remap_max = 65536;            // entries in one cell's remap list
constexpr int recording_max = 1 << 21;      // samples (47 s); keeps positions × 1024 in 32 bits
constexpr float cycles_max = 1 << 20;       // firing cycles in one recording
constexpr int builtin_cycle_length = 1024;  // samples in a built-in cell

struct Recording {
  std::string name;  // the sample file name, exactly as the table wrote it
  std::vector<float> samples;
};

// Tables and recordings read from files: the shared list, searched by name
// after the built-ins, and the recordings shared by exact file name.
std::vector<std::unique_ptr<SoundTable>> tables;
std::vector<std::unique_ptr<Recording>> recordings;

// The built-in tables and their recordings. They depend on nothing read, so
// they are made once and outlive sound_tables_clear.
struct Builtins {
  std::vector<std::unique_ptr<SoundTable>> tables;
  std::vector<std::unique_ptr<Recording>> recordings;
};

// A name as a data name: the file layer searches names beginning with '@'.
std::string data_name(const std::string& name) {
  return !name.empty() && name[0] == '@' ? name : "@" + name;
}

// A one-row, two-column table whose louder cell (load 1) holds one cycle of
// wave and whose quieter cell (load 0) the same at a quarter.
void builtin_table_make(Builtins* b, const char* name, float (*wave)(double x)) {
  auto loud = std::make_unique<Recording>();
  auto quiet = std::make_unique<Recording>();
  for (int i = 0; i < builtin_cycle_length; i++) {
    float w = wave(i / static_cast<double>(builtin_cycle_length - 1));
    loud->samples.push_back(w);
    quiet->samples.push_back(w * 0.25f);
  }
  auto t = std::make_unique<SoundTable>();
  t->name = name;
  t->rows = 1;
  t->cols = 2;
  t->cells.resize(2);
  const Recording* cell_recordings[2] = {quiet.get(), loud.get()};
  for (int c = 0; c < 2; c++) {
    SoundCell& cell = t->cells[c];
    cell.samples = cell_recordings[c]->samples.data();
    cell.sample_count = builtin_cycle_length;
    cell.cycles = 1;
    cell.rpm_key = 0;
    cell.load_key = static_cast<float>(c);
  }
  // The built-in recordings have no file name, so no table line can find them.
  b->recordings.push_back(std::move(quiet));
  b->recordings.push_back(std::move(loud));
  b->tables.push_back(std::move(t));
}

float four_stroke_wave(double x) {
  double w = (std::fabs(std::sin(3 * M_PI * x + 0.5246)) - 0.5) * 0.5;
  if (x < 0.25) w += std::sin(16 * M_PI * x) * (1 - 4 * x);
  return static_cast<float>(w);
}

float two_stroke_wave(double x) {
  return x < 0.25 ? static_cast<float>(std::sin(8 * M_PI * x) * (1 - 4 * x)) : 0.0f;
}

const Builtins& builtins() {
  static const Builtins made = [] {
    Builtins b;
    builtin_table_make(&b, "default_four_stroke", four_stroke_wave);
    builtin_table_make(&b, "default_two_stroke", two_stroke_wave);
    return b;
  }();
  return made;
}

// The built-in of that name, else the table read under it.
const SoundTable* table_find(const std::string& name) {
  for (const auto& t : builtins().tables)
    if (t->name == name) return t.get();
  for (const auto& t : tables)
    if (t->name == name) return t.get();
  return nullptr;
}

// The samples of a raw 16-bit little-endian mono file, or nullptr.
std::unique_ptr<Recording> recording_read(const std::string& name) {
  DataFile* f = data_open(data_name(name).c_str(), "rb");
  if (!f) return nullptr;
  auto r = std::make_unique<Recording>();
  r->name = name;
  uint8_t buffer[4096];
  size_t n;
  bool too_long = false;
  while ((n = data_read(f, buffer, sizeof buffer)) > 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      int16_t v = static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8);
      r->samples.push_back(v / 32768.0f);
    }
    if (r->samples.size() > static_cast<size_t>(recording_max)) {
      too_long = true;
      break;
    }
  }
  data_close(f);
  // The buffer holds an even count, so only the file's last odd byte is dropped.
  if (too_long || r->samples.empty()) return nullptr;
  return r;
}

// A recording from the shared list, the ones this table has read, or the file.
const Recording* recording_get(const std::string& name,
                               std::vector<std::unique_ptr<Recording>>* fresh) {
  for (const auto& r : recordings)
    if (!r->name.empty() && r->name == name) return r.get();
  for (const auto& r : *fresh)
    if (r->name == name) return r.get();
  std::unique_ptr<Recording> r = recording_read(name);
  if (!r) return nullptr;
  fresh->push_back(std::move(r));
  return fresh->back().get();
}

// Reads the table's cells; false after the cell's own message, if any.
bool table_read(DataFile* f, SoundTable* t, std::vector<std::unique_ptr<Recording>>* fresh) {
  int rows, cols;
  if (data_scanf(f, "SOUNDTABLE %d %d", &rows, &cols) != 2) return false;
  if (rows < 1 || cols < 1 || rows > table_side_max || cols > table_side_max ||
      rows * cols > table_cells_max)
    return false;
  t->rows = rows;
  t->cols = cols;
  t->cells.resize(static_cast<size_t>(rows) * cols);
  std::vector<float> rpm_keys(rows), load_keys(cols);
  for (float& k : rpm_keys)
    if (data_scanf(f, "%f", &k) != 1) return false;
  for (float& k : load_keys)
    if (data_scanf(f, "%f", &k) != 1) return false;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      SoundCell& cell = t->cells[static_cast<size_t>(r) * cols + c];
      cell.rpm_key = rpm_keys[r];
      cell.load_key = load_keys[c];
      for (;;) {
        int v;
        if (data_scanf(f, "%d", &v) != 1 || cell.remap.size() >= remap_max) {
          show_messagef("(%d, %d) Bad remap entry", r, c);
          return false;
        }
        if (v == -1) break;
        cell.remap.push_back(v);
      }
      float cycles = 0;
      char file[1024] = "";
      if (data_scanf(f, "%f %1023s", &cycles, file) != 2 || !(cycles >= 1) || cycles > cycles_max) {
        show_messagef("(%d, %d) Error reading '%.512s'", r, c, file);
        return false;
      }
      cell.cycles = static_cast<int32_t>(cycles);
      for (int32_t& e : cell.remap) e = ((e % cell.cycles) + cell.cycles) % cell.cycles;
      const Recording* recording = recording_get(file, fresh);
      if (!recording) {
        show_messagef("(%d, %d) Error reading '%.512s'", r, c, file);
        return false;
      }
      cell.samples = recording->samples.data();
      cell.sample_count = static_cast<int32_t>(recording->samples.size());
    }
  }
  return true;
}

// Whether line (after leading white space) is the keyword followed by white
// space or its end; *rest then points past the keyword.
bool keyword_match(const char* line, const char* keyword, const char** rest) {
  while (*line == ' ' || *line == '\t') line++;
  size_t n = strlen(keyword);
  if (strncmp(line, keyword, n) != 0) return false;
  char next = line[n];
  if (next != '\0' && next != ' ' && next != '\t' && next != '\r' && next != '\n') return false;
  *rest = line + n;
  return true;
}

// Up to sound_list_max numbers, read one after another until one fails.
int numbers_read(const char* text, float* out) {
  int count = 0;
  int used;
  while (count < sound_list_max && sscanf(text, "%f%n", &out[count], &used) == 1) {
    count++;
    text += used;
  }
  return count;
}

std::string trimmed(const char* text) {
  const char* end = text + strlen(text);
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') text++;
  while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    end--;
  return std::string(text, end);
}

// The class default definition file, or nullptr for a class without one.
const char* class_default_file(const char* engine_class) {
  static const char* const defaults[][2] = {{"50", "@default50.braap"},
                                            {"125", "@default125.braap"},
                                            {"250f", "@default250f.braap"},
                                            {"250", "@default250.braap"},
                                            {"450f", "@default450f.braap"}};
  if (!engine_class) return nullptr;
  for (const auto& d : defaults)
    if (strcmp(engine_class, d[0]) == 0) return d[1];
  return nullptr;
}

// Opens the definition named after a texture: "a-b-c.png" tries a-b-c.braap,
// a-b.braap, then a.braap. nullptr when none opens.
DataFile* texture_def_open(const char* texture) {
  if (!texture || !*texture) return nullptr;
  std::string base = texture;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (!base.empty() && base[0] == '@') base = base.substr(1);
  size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  for (;;) {
    if (DataFile* f = data_open(("@" + stem + ".braap").c_str(), "rb")) return f;
    size_t dash = stem.rfind('-');
    if (dash == std::string::npos) return nullptr;
    stem = stem.substr(0, dash);
  }
}

}  // namespace

void engine_sound_pipe(EngineSoundDef* def, float length, float spread, float gain, int first_tap,
                       int last_tap) {
  int first = std::clamp(first_tap, 0, sound_taps - 1);
  int last = std::clamp(last_tap, first, sound_taps - 1);
  int n = last - first;
  int taps = n + 1;
  double m = std::min(length, spread);
  // Delays beyond the ring read it at some position all the same; they are
  // held to its length so that the conversion stays defined.
  auto delay_of = [](double feet) {
    double d = std::trunc(2.0 * sound_rate * feet / speed_of_sound);
    if (!(d >= 0)) d = 0;
    return static_cast<int32_t>(std::min<double>(d, sound_ring));
  };
  if (taps == 1) {
    def->tap_delay[first] = sound_ring - delay_of(length);
    def->tap_gain[first] = gain;
    return;
  }
  for (int k = 0; k <= n; k++) {
    double tap_length =
        length - m * (k + static_cast<double>(k) * k / (static_cast<double>(n) * n)) / taps;
    def->tap_delay[first + k] = sound_ring - delay_of(tap_length);
    def->tap_gain[first + k] = gain / taps;
  }
}

EngineSoundDef engine_sound_builtin(const char* engine_class) {
  EngineSoundDef def;
  bool fifty = engine_class && strcmp(engine_class, "50") == 0;
  size_t len = engine_class ? strlen(engine_class) : 0;
  bool four_stroke = !engine_class || (!fifty && len > 0 && engine_class[len - 1] == 'f');
  def.min_rpm = 1000;
  def.bias[0] = 0;
  def.bias_count = 1;
  def.scale[0] = 1;
  def.scale_count = 1;
  def.level_open = 1;
  if (four_stroke) {
    def.table = table_find("default_four_stroke");
    def.firings_per_rev = 0.5f;
    def.low_torque = -2.5f;
    def.high_torque = 2.5f;
    def.level_closed = 0.5f;
    engine_sound_pipe(&def, 5.0f, 0.9182072f, -0.85f, 0, 15);
  } else {
    def.table = table_find("default_two_stroke");
    def.firings_per_rev = 1;
    def.low_torque = -3.5f;
    def.high_torque = fifty ? 1.5f : 3.5f;
    def.level_closed = 0.75f;
    engine_sound_pipe(&def, 1.75f, 0.3f, -0.75f, 0, 15);
  }
  return def;
}

const SoundTable* sound_table_load(const char* name) {
  if (const SoundTable* t = table_find(name)) return t;
  DataFile* f = data_open(data_name(name).c_str(), "rb");
  if (!f) {
    show_messagef("Error reading '%.512s'", name);
    return nullptr;
  }
  auto t = std::make_unique<SoundTable>();
  t->name = name;
  std::vector<std::unique_ptr<Recording>> fresh;
  bool ok = table_read(f, t.get(), &fresh);
  data_close(f);
  if (!ok) {  // the table and the recordings it read go; none was shared yet
    show_messagef("Error reading '%.512s'", name);
    return nullptr;
  }
  for (auto& r : fresh) recordings.push_back(std::move(r));
  tables.push_back(std::move(t));
  return tables.back().get();
}

void sound_tables_clear() {
  tables.clear();
  recordings.clear();
}

void engine_sound_def_read(DataFile* f, EngineSoundDef* def) {
  char line[1024];
  while (data_gets(f, line, sizeof line)) {
    if (char* hash = strchr(line, '#')) *hash = '\0';
    const char* rest;
    float a[3];
    int taps[2];
    int n = sscanf(line, "pipe %f %f %f %d %d", &a[0], &a[1], &a[2], &taps[0], &taps[1]);
    if (strncmp(line, "pipe", 4) == 0 && n >= 1) {
      engine_sound_pipe(def, a[0], n >= 2 ? a[1] : 0.9182072f, n >= 3 ? a[2] : -0.85f,
                        n >= 4 ? taps[0] : 0, n >= 5 ? taps[1] : 15);
    } else if (sscanf(line, "minrpm %f", &a[0]) == 1) {
      def->min_rpm = a[0];
    } else if (sscanf(line, "lowtorque %f", &a[0]) == 1) {
      def->low_torque = a[0];
    } else if (sscanf(line, "hightorque %f", &a[0]) == 1) {
      def->high_torque = a[0];
    } else if (keyword_match(line, "bias", &rest)) {
      def->bias_count = numbers_read(rest, def->bias);
    } else if (keyword_match(line, "scale", &rest)) {
      def->scale_count = numbers_read(rest, def->scale);
    } else if (keyword_match(line, "soundtable", &rest)) {
      if (const SoundTable* t = sound_table_load(trimmed(rest).c_str())) def->table = t;
    }
  }
}

EngineSoundDef engine_sound_choose(const char* engine_class, const char* texture) {
  EngineSoundDef def = engine_sound_builtin(engine_class);
  DataFile* f = texture_def_open(texture);
  if (!f) {
    if (const char* name = class_default_file(engine_class)) f = data_open(name, "rb");
  }
  if (f) {
    engine_sound_pipe(&def, 1, 1, 0, 0, sound_taps - 1);  // silence the resonator first
    engine_sound_def_read(f, &def);
    data_close(f);
  }
  if (def.scale_count == 0) {
    def.scale[0] = 1;
    def.scale_count = 1;
  }
  if (def.bias_count == 0) {
    def.bias[0] = 0;
    def.bias_count = 1;
  }
  return def;
}
