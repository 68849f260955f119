// The editor's files: its own edinfo (the gradients), saving every track
// file it can change, and the POV-Ray scene export.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor_local.h"
#include "files/files.h"
#include "files/model.h"
#include "files/write_beside.h"
#include "platform/platform.h"
#include "track/editor_hooks.h"
#include "track/lines_ground.h"
#include "track/objects.h"
#include "track/track.h"

namespace {

// Bounds on what edinfo may build, so a damaged file cannot exhaust memory.
constexpr size_t edinfo_max_gradients = 4096;
constexpr size_t edinfo_max_points = 65536;  // per gradient
constexpr int pov_identifier_length = 32;    // characters kept from a name

// True only if every value is finite (an empty list gives true), so a line holding NaN or infinity
// is dropped.
bool finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The name after the last '/' and a leading '@'.
std::string base_name(const std::string& name) {
  // "a/b/@tree.png" gives "tree.png"; only one leading '@' is dropped, and a name without '/' is
  // used whole.
  size_t slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!base.empty() && base[0] == '@') base.erase(0, 1);
  return base;
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// Appends to e->gradients without clearing it: add_gradient lines start gradients and add_point
// lines join the newest one. Lines that fail to parse, hold non-finite numbers or come past the
// caps are skipped silently.
void edinfo_read(EditorState* e, DataFile* f) {
  char line[1024];
  while (data_gets(f, line, sizeof line)) {
    float a, b, c, d;
    int kind;
    char tail;
    if (strncmp(line, "add_gradient", 12) == 0) {
      if (sscanf(line + 12, "%f %f %f %f", &a, &b, &c, &d) != 4 || !finite({a, b, c, d})) continue;
      // A rejected gradient adds nothing, so add_point lines after it join the last gradient that
      // was accepted.
      if (e->gradients.size() >= edinfo_max_gradients) continue;
      Gradient g;
      g.params[0] = a;
      g.params[1] = b;
      g.params[2] = c;
      g.params[3] = d;
      e->gradients.push_back(g);
    } else if (strncmp(line, "add_point", 9) == 0) {
      // Points before the first gradient have nowhere to go.
      if (e->gradients.empty()) continue;
      // Kind, x and z must all parse; the %c only consumes one more character when there is one,
      // so trailing text is tolerated.
      if (sscanf(line + 9, "%d %f %f%c", &kind, &a, &b, &tail) < 3 || !finite({a, b})) continue;
      std::vector<GradientPoint>& points = e->gradients.back().points;
      if (points.size() >= edinfo_max_points) continue;
      GradientPoint p;
      // Only the low eight bits survive: 257 is stored as 1.
      p.kind = static_cast<uint8_t>(kind);
      p.x = a;
      p.z = b;
      points.push_back(p);
    }
  }
}

// Each gradient is followed by its own points, so edinfo_read attaches them to it again. %f keeps
// six decimals, so finer detail is lost on reload.
bool edinfo_write(const EditorState* e, const char* dir) {
  std::string at = std::string("@") + dir;
  std::string name = at + "/edinfo";
  DataFile* f = data_create_beside(name.c_str());
  if (!f) {
    show_message("Can't open 'edinfo'\n");
    return false;
  }
  for (const Gradient& g : e->gradients) {
    data_printf(f, "add_gradient %f %f %f %f\n", g.params[0], g.params[1], g.params[2],
                g.params[3]);
    for (const GradientPoint& p : g.points)
      data_printf(f, "add_point %d %f %f\n", p.kind, p.x, p.z);
  }
  return track_file_finish(f, at, "edinfo");
}

// An empty directory returns false with no message. Otherwise the status says Saved! even after a
// failed write; only the return value reports the failure.
bool editor_save(EditorState* e, Track* track) {
  if (track->dir.empty()) return false;
  // Each file stands alone: one that cannot be written keeps its old
  // contents and the others are written all the same.
  bool all = billboards_write(track);
  // The write sits to the left of && so it still runs after an earlier failure.
  all = timing_gates_write(&track->timing, track->dir.c_str()) && all;
  all = terrain_save(&track->terrain) && all;
  all = statues_write(track) && all;
  all = edinfo_write(e, track->dir.c_str()) && all;
  // Race servers compare this with theirs: it now names the saved files.
  uint8_t before[20];
  // The old hash is copied first because track_hash_compute overwrites track->hash;
  // lines_ground_mark receives that old value.
  std::memcpy(before, track->hash, sizeof before);
  track_hash_compute(track);
  // The robots' lines were ridden on the ground as it was.
  if (std::memcmp(before, track->hash, sizeof before) != 0)
    all = lines_ground_mark(track, before) && all;
  e->status = "Saved!";
  show_message("Saved!");
  return all;
}

// Reuses the identifier that known already holds for file_name. Otherwise it derives one: the base
// name without its last extension, cut to the limit, with characters other than ASCII letters,
// digits and '_' turned to '_'. The first letter is capitalised, or 'X' is prefixed, and then _2,
// _3 and so on are added until the name is unused. "m/@tree-1.obj" gives "Tree_1"; another
// "n/tree-1.obj" then gives "Tree_1_2".
std::string pov_identifier(const std::string& file_name,
                           std::vector<std::pair<std::string, std::string>>* known) {
  for (const auto& [name, id] : *known)
    if (name == file_name) return id;
  std::string stem = base_name(file_name);
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  if (stem.size() > static_cast<size_t>(pov_identifier_length)) stem.resize(pov_identifier_length);
  for (char& c : stem) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) && u < 128) && c != '_') c = '_';
  }
  if (stem.empty() || !std::isalpha(static_cast<unsigned char>(stem[0]))) {
    stem = "X" + stem;
  } else {
    stem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[0])));
  }
  std::string id = stem;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const auto& entry : *known) taken = taken || entry.second == id;
    if (!taken) break;
    id = stem + "_" + std::to_string(n);
  }
  known->emplace_back(file_name, id);
  return id;
}

// Writes track.pov with one #declare per distinct statue model, a statues union, a billboards
// union and a ground height_field read from terrain.png, which is not written here. The status is
// set only on success.
bool editor_export_pov(EditorState* e, Track* track) {
  if (track->dir.empty()) return false;
  std::string at = "@" + track->dir;
  DataFile* f = track_file_create(at, "track.pov");
  if (!f) return false;
  std::vector<std::pair<std::string, std::string>> models, textures;

  // Each distinct statue model once, by its file name.
  std::vector<const Statue*> drawn;
  for (const Statue& s : track->objects.statues) {
    if (s.model_name.empty()) continue;
    bool seen = false;
    for (const auto& entry : models) seen = seen || entry.first == s.model_name;
    if (!seen) {
      const Model* model = model_get(s.model_name.c_str());
      // A model that cannot be loaded is neither declared nor drawn, and each later statue naming
      // it tries to load it again.
      if (!model) continue;
      data_printf(f, "#declare %s = ", pov_identifier(s.model_name, &models).c_str());
      model_export_pov(model, f);
    }
    drawn.push_back(&s);
  }

  data_printf(f, "#declare statues = union {\n");
  for (const Statue* s : drawn) {
    bool known = false;
    for (const auto& entry : models) known = known || entry.first == s->model_name;
    if (!known) continue;
    std::string texture = s->texture_name;
    if (!texture.empty() && texture[0] == '@') texture.erase(0, 1);
    // The name is in models by now, so this returns the identifier its #declare used; the texture
    // format is chosen by extension alone.
    data_printf(f, "\tobject {\n\t\t%s\n", pov_identifier(s->model_name, &models).c_str());
    data_printf(f, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                ends_with(texture, ".ppm") ? "ppm" : "png", texture.c_str());
    const float(*m)[3] = s->orientation;
    data_printf(f, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0][0], m[0][1], m[0][2],
                m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    data_printf(f, "\t\ttranslate <%f,%f,%f>\n", s->x, s->y, s->z);
    data_printf(f, "\t}\n");
  }
  data_printf(f, "}\n");

  data_printf(f, "#declare billboards = union {\n");
  const std::vector<Billboard>& boards = track->objects.billboards;
  // Only billboards from file_billboards on are written (from 0 if the count is negative), each as
  // a call of its texture's identifier.
  for (size_t i = std::max(track->objects.file_billboards, 0); i < boards.size(); ++i) {
    const Billboard& b = boards[i];
    if (b.texture_name.empty()) continue;
    data_printf(f, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n",
                pov_identifier(b.texture_name, &textures).c_str(), b.x, b.y, b.z);
  }
  data_printf(f, "}\n");

  const Terrain& t = track->terrain;
  data_printf(f, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
  // Mirroring z and shifting it by 1 keeps the unit height_field in 0..1 but reversed. It is then
  // stretched to extent and to the height range, and lifted by min_height: heights -10 to 30 give
  // y 0..40, then -10..30.
  data_printf(f, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", t.extent,
              t.max_height - t.min_height, t.extent);
  data_printf(f, "\ttranslate <0,%f,0>\n}\n", t.min_height);
  if (!track_file_finish(f, at, "track.pov")) return false;
  e->status = "Pov!";
  show_message("Pov!");
  return true;
}
