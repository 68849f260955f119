// The ground's level of detail: per-node error bounds computed a little at a
// time, the choice of nodes to split for an eye, and the triangles of the
// chosen nodes with their joins to coarser neighbours closed.
#include <algorithm>
#include <cmath>

#include "track/terrain_detail.h"
#include "track/track.h"

namespace {

constexpr long cost_per_node = 10;

int levels_finest(const Terrain* t) {
  return t->grid_shift;
}

// Samples spanned by a node of level i: 2^(n+1-i).
int node_cells(const Terrain* t, int level) {
  return 1 << (t->grid_shift + 1 - level);
}

float height_at(const Terrain* t, int i, int j) {
  return t->heights[i + static_cast<size_t>(j) * t->grid_size];
}

bool bit_get(const std::vector<uint32_t>& bits, long k) {
  return (bits[k >> 5] >> (k & 31)) & 1;
}
void bit_set(std::vector<uint32_t>* bits, long k) {
  (*bits)[k >> 5] |= 1u << (k & 31);
}

// The largest height difference in one row of samples of a node between the
// samples and the node's two corner triangles (split from its first corner
// to the opposite one, as the chessboard rule cuts a cell whose corner
// indices sum to an even number).
float row_error(const Terrain* t, int x0, int z0, int cells, int row) {
  float h00 = height_at(t, x0, z0), h10 = height_at(t, x0 + cells, z0);
  float h01 = height_at(t, x0, z0 + cells), h11 = height_at(t, x0 + cells, z0 + cells);
  float fw = static_cast<float>(row) / cells;
  float worst = 0;
  for (int col = 0; col <= cells; col++) {
    float fu = static_cast<float>(col) / cells;
    float plane = fw <= fu ? h00 + fu * (h10 - h00) + fw * (h11 - h10)
                           : h00 + fu * (h11 - h01) + fw * (h01 - h00);
    worst = std::max(worst, std::fabs(height_at(t, x0 + col, z0 + row) - plane));
  }
  return worst;
}

// The stored bound of node (a, b) of a level, 0 outside the field.
float stored(const std::vector<float>& e, int level, int a, int b) {
  int side = 1 << level;
  if (a < 0 || b < 0 || a >= side || b >= side) return 0;
  return e[lod_node_index(level, a, b)];
}

// The bound of node k = (a, b) of level i once its largest row error h is known.
float node_bound(const Terrain* t, int level, int a, int b, float h) {
  const std::vector<float>& e = t->lod.error_next;
  float half_diagonal = t->extent * std::ldexp(1.0f, -level) * 0.70710678f;
  float r = h / t->lod.tolerance + half_diagonal;
  float value = r * r;
  if (level == levels_finest(t)) return value;
  // A node splits whenever a finer node beside its children would, so that
  // neighbouring drawn nodes are never more than one level apart.
  static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0},  {2, 1},
                                   {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};
  int ca = 2 * a, cb = 2 * b;
  float o = 0;
  for (const auto& d : around) o = std::max(o, stored(e, level + 1, ca + d[0], cb + d[1]));
  float reach =
      std::sqrt(o) + t->extent * std::ldexp(1.0f, -(level + 1)) * 3.1622777f * 0.50048828f;
  value = std::max(value, reach * reach);
  for (int k = 0; k < 4; k++)
    value = std::max(value, stored(e, level + 1, ca + (k & 1), cb + (k >> 1)));
  return value;
}

}  // namespace

long lod_node_index(int level, int a, int b) {
  long first = ((1L << (2 * level)) - 1) / 3;
  return first + a + (static_cast<long>(b) << level);
}

long lod_node_count(const Terrain* t) {
  return ((1L << (2 * (t->grid_shift + 1))) - 1) / 3;
}

void lod_init(Terrain* t, float tolerance) {
  TerrainLod& l = t->lod;
  long count = lod_node_count(t);
  l.error.assign(count, 0);
  l.error_next.assign(count, 0);
  l.refine_bits.assign((count + 31) / 32, 0);
  l.cursor_level = -1;
  l.cursor_node = 0;
  l.cursor_row = 0;
  l.cursor_height = 0;
  l.tolerance = tolerance;
  l.stale = true;
}

bool lod_recompute(Terrain* t, long budget) {
  TerrainLod& l = t->lod;
  if (l.error.empty()) return false;
  if (l.cursor_level < 0) {
    if (!l.stale) return false;
    l.stale = false;
    l.cursor_level = levels_finest(t);
    l.cursor_node = 0;
    l.cursor_row = 0;
    l.cursor_height = 0;
  }
  bool unlimited = budget < 0;
  while (l.cursor_level >= 0) {
    int level = l.cursor_level, side = 1 << level, cells = node_cells(t, level);
    int a = static_cast<int>(l.cursor_node % side), b = static_cast<int>(l.cursor_node / side);
    if (l.cursor_row == 0) {
      if (!unlimited && budget <= 0) return false;
      budget -= cost_per_node;
    }
    // Rows of a large node are scanned across calls, so no frame stalls.
    while (l.cursor_row <= cells) {
      if (!unlimited && budget <= 0) return false;
      l.cursor_height =
          std::max(l.cursor_height, row_error(t, a * cells, b * cells, cells, l.cursor_row));
      l.cursor_row++;
      budget -= cells + 1;
    }
    l.error_next[lod_node_index(level, a, b)] = node_bound(t, level, a, b, l.cursor_height);
    l.cursor_row = 0;
    l.cursor_height = 0;
    if (++l.cursor_node >= static_cast<long>(side) * side) {
      l.cursor_node = 0;
      l.cursor_level--;
    }
  }
  l.error.swap(l.error_next);
  return true;
}

bool lod_split(const Terrain* t, int level, int a, int b) {
  if (level >= t->grid_shift) return false;  // the finest nodes have no children
  return bit_get(t->lod.refine_bits, lod_node_index(level, a, b));
}

namespace {

void refine_visit(Terrain* t, const float eye[3], int level, int a, int b) {
  if (level >= t->grid_shift) return;
  long k = lod_node_index(level, a, b);
  float size = t->spacing * node_cells(t, level);
  float dx = (a + 0.5f) * size - eye[0], dz = (b + 0.5f) * size - eye[2];
  if (t->lod.error[k] > dx * dx + dz * dz) bit_set(&t->lod.refine_bits, k);
  if (!bit_get(t->lod.refine_bits, k)) return;
  for (int c = 0; c < 4; c++) refine_visit(t, eye, level + 1, 2 * a + (c & 1), 2 * b + (c >> 1));
}

}  // namespace

void lod_refine(Terrain* t, const float eye[3]) {
  TerrainLod& l = t->lod;
  if (l.error.empty()) return;
  std::fill(l.refine_bits.begin(), l.refine_bits.end(), 0);
  int n = t->grid_shift;
  // Nodes larger than a block texture (128 sample cells) always split, so
  // every drawn node lies inside one block texture.
  for (int level = 0; level <= n - 6 && level < n; level++)
    for (int b = 0; b < (1 << level); b++)
      for (int a = 0; a < (1 << level); a++) bit_set(&l.refine_bits, lod_node_index(level, a, b));
  // A window of 4 × 4 nodes around the eye splits on every level, each
  // level's window covering the parents of the next finer one.
  int column = static_cast<int>(std::floor(eye[0] / t->spacing));
  int row = static_cast<int>(std::floor(eye[2] / t->spacing));
  std::vector<int> lo_a(n), hi_a(n), lo_b(n), hi_b(n);
  for (int level = 0; level < n; level++) {
    int side = 1 << level, width = std::min(4, side), cells = node_cells(t, level);
    auto first = [&](int c) {
      int f = static_cast<int>(std::floor(static_cast<float>(c - cells / 2) / cells)) - 1;
      return std::clamp(f, 0, side - width);
    };
    lo_a[level] = first(column);
    lo_b[level] = first(row);
    hi_a[level] = lo_a[level] + width - 1;
    hi_b[level] = lo_b[level] + width - 1;
  }
  for (int level = n - 2; level >= 0; level--) {
    lo_a[level] = std::min(lo_a[level], lo_a[level + 1] / 2);
    lo_b[level] = std::min(lo_b[level], lo_b[level + 1] / 2);
    hi_a[level] = std::max(hi_a[level], hi_a[level + 1] / 2);
    hi_b[level] = std::max(hi_b[level], hi_b[level + 1] / 2);
  }
  for (int level = 0; level < n; level++)
    for (int b = lo_b[level]; b <= hi_b[level]; b++)
      for (int a = lo_a[level]; a <= hi_a[level]; a++)
        bit_set(&l.refine_bits, lod_node_index(level, a, b));
  refine_visit(t, eye, 0, 0, 0);
}

namespace {

// Whether the ground beside node (a, b) of a level, across one edge, is
// drawn finer: that same-level neighbour exists and is split.
bool neighbour_finer(const Terrain* t, int level, int a, int b) {
  int side = 1 << level;
  if (a < 0 || b < 0 || a >= side || b >= side) return false;
  return lod_split(t, level, a, b);
}

struct NodeEmitter {
  const Terrain* t;
  int i0, j0, step;  // the node's first sample and its quads' side, in samples
  bool finer[4];     // beside the edge i = i0, i = i0 + 2 step, j = j0, j = j0 + 2 step
  LodMesh* out;

  LodVertex vertex(int i, int j) const {
    return {i * t->spacing, height_at(t, i, j), j * t->spacing, i, j};
  }
  // Whether the segment from (ai, aj) to (bi, bj), both in sample units, lies
  // on an edge of the node beside finer ground, and is longer than the finer
  // ground's quads: it needs their middle vertex too.
  bool split(int ai, int aj, int bi, int bj) const {
    int length = std::abs(bi - ai) + std::abs(bj - aj);
    if (length != step) return false;
    if (ai == bi && ai == i0) return finer[0];
    if (ai == bi && ai == i0 + 2 * step) return finer[1];
    if (aj == bj && aj == j0) return finer[2];
    if (aj == bj && aj == j0 + 2 * step) return finer[3];
    return false;
  }
  // Emits triangle a, b, c (sample units, counter-clockwise seen from above),
  // cut at the middle of any edge that meets finer ground, so every vertex of
  // the finer side is a vertex here too and no seam can open.
  void triangle(const int a[2], const int b[2], const int c[2]) {
    const int* v[3] = {a, b, c};
    for (int e = 0; e < 3; e++) {
      const int* p = v[e];
      const int* q = v[(e + 1) % 3];
      const int* r = v[(e + 2) % 3];
      if (split(p[0], p[1], q[0], q[1])) {
        int m[2] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
        triangle(p, m, r);
        triangle(m, q, r);
        return;
      }
    }
    out->vertices.push_back(vertex(a[0], a[1]));
    out->vertices.push_back(vertex(b[0], b[1]));
    out->vertices.push_back(vertex(c[0], c[1]));
  }
};

void node_emit(const Terrain* t, int level, int a, int b, LodMesh* out) {
  int step = node_cells(t, level) / 2;
  NodeEmitter e{t, a * 2 * step, b * 2 * step, step, {}, out};
  // The finest nodes have no finer neighbours (nothing is finer than the samples).
  if (level < t->grid_shift) {
    e.finer[0] = neighbour_finer(t, level, a - 1, b);
    e.finer[1] = neighbour_finer(t, level, a + 1, b);
    e.finer[2] = neighbour_finer(t, level, a, b - 1);
    e.finer[3] = neighbour_finer(t, level, a, b + 1);
  }
  int first = static_cast<int>(out->vertices.size());
  for (int q = 0; q < 2; q++)
    for (int p = 0; p < 2; p++) {
      int i = e.i0 + p * step, j = e.j0 + q * step;
      const int v00[2] = {i, j}, v10[2] = {i + step, j}, v01[2] = {i, j + step},
                v11[2] = {i + step, j + step};
      // The chessboard cut, wound counter-clockwise seen from above.
      if (((p + q) & 1) == 0) {
        e.triangle(v00, v11, v10);
        e.triangle(v00, v01, v11);
      } else {
        e.triangle(v00, v01, v10);
        e.triangle(v10, v01, v11);
      }
    }
  out->nodes.push_back({level, a, b, first, static_cast<int>(out->vertices.size()) - first});
}

void mesh_visit(const Terrain* t, const float eye[3], const float forward[3], int level, int a,
                int b, LodMesh* out) {
  float size = t->spacing * node_cells(t, level);
  // The node's corner farthest along the view: when even that one is behind
  // the eye, so is the whole node.
  float far[3] = {(forward[0] > 0 ? a + 1 : a) * size,
                  forward[1] > 0 ? t->max_height : t->min_height,
                  (forward[2] > 0 ? b + 1 : b) * size};
  float along = 0;
  for (int k = 0; k < 3; k++) along += (far[k] - eye[k]) * forward[k];
  if (along < 0) return;
  if (!lod_split(t, level, a, b)) {
    node_emit(t, level, a, b, out);
    return;
  }
  // The child on the eye's side first, the one diagonally away last.
  int near_a = eye[0] >= (a + 0.5f) * size ? 1 : 0, near_b = eye[2] >= (b + 0.5f) * size ? 1 : 0;
  const int order[4][2] = {
      {near_a, near_b}, {1 - near_a, near_b}, {near_a, 1 - near_b}, {1 - near_a, 1 - near_b}};
  for (const auto& c : order)
    mesh_visit(t, eye, forward, level + 1, 2 * a + c[0], 2 * b + c[1], out);
}

}  // namespace

void lod_mesh_build(const Terrain* t, const float eye[3], const float forward[3], LodMesh* out) {
  out->vertices.clear();
  out->nodes.clear();
  if (t->lod.error.empty()) return;
  mesh_visit(t, eye, forward, 0, 0, 0, out);
}

void lod_full_detail(Terrain* t, const float eye[3], float inner, float outer) {
  TerrainLod& l = t->lod;
  if (l.error.empty() || !(inner > 0)) return;
  int n = levels_finest(t);
  outer = std::max(outer, inner);
  for (int level = 0; level < n; level++) {
    int side = 1 << level;
    float s = t->extent / side;  // a node's side, feet
    // A node within two of its own sizes of the coarser ring splits, so a
    // node left whole never borders ground two levels finer.
    float reach = level == n - 1 ? inner : outer + 2 * s;
    auto range = [&](float c, int* lo, int* hi) {
      *lo = std::clamp(static_cast<int>(std::floor((c - reach) / s)), 0, side - 1);
      *hi = std::clamp(static_cast<int>(std::floor((c + reach) / s)), 0, side - 1);
    };
    int a0, a1, b0, b1;
    range(eye[0], &a0, &a1);
    range(eye[2], &b0, &b1);
    for (int b = b0; b <= b1; b++)
      for (int a = a0; a <= a1; a++) {
        // The nearest point of the node's square to the eye, in plan.
        float dx = std::max({a * s - eye[0], 0.0f, eye[0] - (a + 1) * s});
        float dz = std::max({b * s - eye[2], 0.0f, eye[2] - (b + 1) * s});
        if (dx * dx + dz * dz < reach * reach) bit_set(&l.refine_bits, lod_node_index(level, a, b));
      }
  }
}
