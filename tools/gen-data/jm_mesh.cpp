// The generator's mesh builder and ".jm" writer: parametric surfaces turned
// into vertex grids with smooth normals, and their text form.
#include "jm_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

float vec_length(Vec3 a) {
  return std::sqrt(vec_dot(a, a));
}

Vec3 vec_unit(Vec3 a) {
  float l = vec_length(a);
  return l > 1e-9f ? a * (1 / l) : a;
}

void atlas_uv(const AtlasRect& r, float s, float t, float* u, float* v) {
  float x = r.x0 + (r.x1 - r.x0) * s, y = r.y0 + (r.y1 - r.y0) * t;
  *u = x / r.size;
  *v = 1 - y / r.size;  // the picture's top row is v = 1
}

namespace {

constexpr float pi = std::numbers::pi_v<float>;

ArtVertex vertex_make(Vec3 p, Vec3 n, const AtlasRect& uv, float s, float t) {
  ArtVertex v;
  v.position = p;
  v.normal = vec_unit(n);
  atlas_uv(uv, s, t, &v.u, &v.v);
  return v;
}

// Winds every triangle from `first` on counter-clockwise about its vertices'
// normals, so faces and normals agree on which side is outside.
void triangles_orient(ArtMesh* m, size_t first) {
  for (size_t k = first; k < m->triangles.size(); k++) {
    auto& t = m->triangles[k];
    const ArtVertex &a = m->vertices[t[0]], &b = m->vertices[t[1]], &c = m->vertices[t[2]];
    Vec3 face = vec_cross(b.position - a.position, c.position - a.position);
    if (vec_dot(face, a.normal + b.normal + c.normal) < 0) std::swap(t[1], t[2]);
  }
}

// A fan closing a ring of vertices [first, first + count) with a flat face
// whose normal is `normal`.
void ring_cap(ArtMesh* m, size_t first, int count, Vec3 normal, const AtlasRect& uv) {
  Vec3 centre;
  for (int i = 0; i < count; i++) centre = centre + m->vertices[first + i].position;
  centre = centre * (1.0f / count);
  int base = static_cast<int>(m->vertices.size());
  m->vertices.push_back(vertex_make(centre, normal, uv, 0.5f, 0.5f));
  for (int i = 0; i < count; i++) {
    float a = 2 * pi * i / count;
    m->vertices.push_back(vertex_make(m->vertices[first + i].position, normal, uv,
                                      0.5f + 0.45f * std::sin(a), 0.5f - 0.45f * std::cos(a)));
  }
  size_t tri = m->triangles.size();
  for (int i = 0; i < count; i++)
    m->triangles.push_back({base, base + 1 + i, base + 1 + (i + 1) % count});
  triangles_orient(m, tri);
}

}  // namespace

void mesh_grid(ArtMesh* m, int columns, int rows, bool wrap,
               const std::function<Vec3(float s, float t)>& pos, const AtlasRect& uv) {
  int base = static_cast<int>(m->vertices.size());
  int stride = columns + 1;
  for (int j = 0; j <= rows; j++)
    for (int i = 0; i <= columns; i++) {
      float s = static_cast<float>(i) / columns, t = static_cast<float>(j) / rows;
      m->vertices.push_back(vertex_make(pos(s, t), {}, uv, s, t));
    }
  auto at = [&](int i, int j) { return m->vertices[base + j * stride + i].position; };
  // Which way is out. For a wrapped surface: each ring's vector area (the
  // way its loop turns) against the way the rings advance; a loop turning
  // anticlockwise about the advance has cross(ds, dt) outside, for any closed
  // ring, convex or not (a fender's arch). Otherwise: away from the centroid.
  float agree = 0;
  if (wrap) {
    for (int j = 0; j < rows; j++) {
      Vec3 area, c0, c1;
      for (int i = 0; i < columns; i++) {
        area = area + vec_cross(at(i, j), at(i + 1, j));
        c0 = c0 + at(i, j);
        c1 = c1 + at(i, j + 1);
      }
      agree += vec_dot(area, c1 - c0);
    }
  } else {
    Vec3 centroid;
    for (int k = 0; k < (rows + 1) * stride; k++)
      centroid = centroid + m->vertices[base + k].position;
    centroid = centroid * (1.0f / ((rows + 1) * stride));
    for (int j = 0; j < rows; j++)
      for (int i = 0; i < columns; i++)
        agree += vec_dot(vec_cross(at(i + 1, j) - at(i, j), at(i, j + 1) - at(i, j)),
                         at(i, j) - centroid);
  }
  size_t first = m->triangles.size();
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < columns; i++) {
      int a = base + j * stride + i, b = a + 1, c = a + stride, d = c + 1;
      // Counter-clockwise seen from outside: (a, b, d) turns like cross(ds, dt).
      if (agree >= 0) {
        m->triangles.push_back({a, b, d});
        m->triangles.push_back({a, d, c});
      } else {
        m->triangles.push_back({a, d, b});
        m->triangles.push_back({a, c, d});
      }
    }
  // Smooth normals: the area-weighted faces round each vertex, with a
  // wrapped seam's two columns sharing theirs.
  for (size_t k = first; k < m->triangles.size(); k++) {
    const auto& t = m->triangles[k];
    Vec3 n = vec_cross(m->vertices[t[1]].position - m->vertices[t[0]].position,
                       m->vertices[t[2]].position - m->vertices[t[0]].position);
    for (int v : t) m->vertices[v].normal = m->vertices[v].normal + n;
  }
  if (wrap)
    for (int j = 0; j <= rows; j++) {
      ArtVertex &a = m->vertices[base + j * stride], &b = m->vertices[base + j * stride + columns];
      a.normal = b.normal = a.normal + b.normal;
    }
  // Rings shrunk to a point (poles, pointed ends) share one normal too.
  for (int j = 0; j <= rows; j++) {
    float spread = 0;
    Vec3 sum;
    for (int i = 0; i <= columns; i++) {
      spread = std::max(spread, vec_length(at(i, j) - at(0, j)));
      sum = sum + m->vertices[base + j * stride + i].normal;
    }
    if (spread < 1e-5f)
      for (int i = 0; i <= columns; i++) m->vertices[base + j * stride + i].normal = sum;
  }
  for (int k = 0; k < (rows + 1) * stride; k++)
    m->vertices[base + k].normal = vec_unit(m->vertices[base + k].normal);
}

Profile profile_arch(float rise, float thickness) {
  return [rise, thickness](float s, float* x, float* y) {
    // Along the top from one edge to the other, down the edge, back along
    // the bottom and up the first edge.
    if (s < 0.45f) {
      *x = -1 + 2 * s / 0.45f, *y = rise * (1 - *x * *x);
    } else if (s < 0.5f) {
      *x = 1, *y = -thickness * (s - 0.45f) / 0.05f;
    } else if (s < 0.95f) {
      *x = 1 - 2 * (s - 0.5f) / 0.45f, *y = rise * (1 - *x * *x) - thickness;
    } else {
      *x = -1, *y = -thickness * (1 - (s - 0.95f) / 0.05f);
    }
  };
}

Profile profile_slab() {
  return [](float s, float* x, float* y) {
    if (s < 0.05f) {
      *x = s / 0.05f, *y = 1;
    } else if (s < 0.45f) {
      *x = 1, *y = 1 - (s - 0.05f) / 0.2f;
    } else if (s < 0.55f) {
      *x = 1 - (s - 0.45f) / 0.05f, *y = -1;
    } else if (s < 0.95f) {
      *x = -1, *y = -1 + (s - 0.55f) / 0.2f;
    } else {
      *x = -1 + (s - 0.95f) / 0.05f, *y = 1;
    }
  };
}

void mesh_sweep(ArtMesh* m, const std::vector<Section>& sections, int around, Vec3 up,
                const AtlasRect& uv, bool cap, const Profile& profile) {
  int n = static_cast<int>(sections.size());
  // Ring axes carried along the path so that a path turning through the
  // reference direction does not twist its rings.
  std::vector<Vec3> across(n), upward(n), tangent(n);
  Vec3 b = up;
  for (int k = 0; k < n; k++) {
    Vec3 t = sections[std::min(k + 1, n - 1)].centre - sections[std::max(k - 1, 0)].centre;
    t = vec_unit(t);
    Vec3 bb = b - t * vec_dot(b, t);
    if (vec_length(bb) < 1e-4f) bb = vec_cross(t, {1, 0, 0});
    b = vec_unit(bb);
    tangent[k] = t;
    upward[k] = b;
    across[k] = vec_cross(b, t);
  }
  auto pos = [&](float s, float t) {
    float f = t * (n - 1);
    int j = std::min(static_cast<int>(f), n - 2);
    f -= j;
    const Section &p = sections[j], &q = sections[j + 1];
    float a = p.a + (q.a - p.a) * f, bb = p.b + (q.b - p.b) * f, e = 2 / (p.p + (q.p - p.p) * f);
    Vec3 c = vec_lerp(p.centre, q.centre, f);
    Vec3 ax = vec_unit(vec_lerp(across[j], across[j + 1], f));
    Vec3 ay = vec_unit(vec_lerp(upward[j], upward[j + 1], f));
    float x, y;
    if (profile) {
      profile(s, &x, &y);
    } else {
      float angle = 2 * pi * s, sn = std::sin(angle), cs = std::cos(angle);
      x = std::copysign(std::pow(std::abs(sn), e), sn);
      y = std::copysign(std::pow(std::abs(cs), e), cs);
    }
    return c + ax * (a * x) + ay * (bb * y);
  };
  size_t first = m->vertices.size();
  mesh_grid(m, around, n - 1, true, pos, uv);
  if (cap) {
    ring_cap(m, first, around, tangent[0] * -1, uv);
    ring_cap(m, first + static_cast<size_t>(n - 1) * (around + 1), around, tangent[n - 1], uv);
  }
}

void mesh_lathe(ArtMesh* m, Vec3 base, Vec3 top, Vec3 side, int around, int along,
                const std::function<float(float)>& radius, const AtlasRect& uv, bool cap) {
  Vec3 axis = top - base;
  Vec3 a = vec_unit(side - vec_unit(axis) * vec_dot(side, vec_unit(axis)));
  Vec3 b = vec_cross(vec_unit(axis), a);
  size_t first = m->vertices.size();
  mesh_grid(
      m, around, along, true,
      [&](float s, float t) {
        float angle = 2 * pi * s;
        return base + axis * t + (a * std::cos(angle) + b * std::sin(angle)) * radius(t);
      },
      uv);
  if (cap) {
    if (radius(0) > 1e-4f) ring_cap(m, first, around, vec_unit(axis) * -1, uv);
    if (radius(1) > 1e-4f)
      ring_cap(m, first + static_cast<size_t>(along) * (around + 1), around, vec_unit(axis), uv);
  }
}

void mesh_ellipsoid(ArtMesh* m, Vec3 centre, Vec3 r, int around, int along, const AtlasRect& uv) {
  mesh_grid(
      m, around, along, true,
      [&](float s, float t) {
        float lat = pi * t, lon = 2 * pi * s;
        return centre + Vec3{r.x * std::sin(lat) * std::sin(lon), r.y * std::cos(lat),
                             r.z * std::sin(lat) * std::cos(lon)};
      },
      uv);
}

void mesh_quad(ArtMesh* m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const AtlasRect& uv, bool both) {
  for (int side = 0; side < (both ? 2 : 1); side++) {
    Vec3 n = vec_cross(b - a, d - a) * (side ? -1.0f : 1.0f);
    int k = static_cast<int>(m->vertices.size());
    m->vertices.push_back(vertex_make(a, n, uv, 0, 1));
    m->vertices.push_back(vertex_make(b, n, uv, 1, 1));
    m->vertices.push_back(vertex_make(c, n, uv, 1, 0));
    m->vertices.push_back(vertex_make(d, n, uv, 0, 0));
    size_t tri = m->triangles.size();
    m->triangles.push_back({k, k + 1, k + 2});
    m->triangles.push_back({k, k + 2, k + 3});
    triangles_orient(m, tri);
  }
}

void mesh_oriented_box(ArtMesh* m, Vec3 c, Vec3 ax, Vec3 ay, Vec3 az, const AtlasRect& uv) {
  // Faces are built for a right-handed set of axes; a mirrored set would turn them inside out.
  if (vec_dot(vec_cross(ax, ay), az) < 0) az = az * -1;
  // Each face: its outward half-axis and the two spanning its square.
  const Vec3 faces[6][3] = {{ax, az * -1, ay}, {ax * -1, az, ay}, {ay, ax, az * -1},
                            {ay * -1, ax, az}, {az, ax, ay},      {az * -1, ax * -1, ay}};
  for (const auto& f : faces) {
    Vec3 o = c + f[0];
    mesh_quad(m, o - f[1] - f[2], o + f[1] - f[2], o + f[1] + f[2], o - f[1] + f[2], uv);
  }
}

void mesh_box(ArtMesh* m, Vec3 lo, Vec3 hi, const AtlasRect& uv) {
  Vec3 h = (hi - lo) * 0.5f;
  mesh_oriented_box(m, (lo + hi) * 0.5f, {h.x, 0, 0}, {0, h.y, 0}, {0, 0, h.z}, uv);
}

void mesh_mirror_x(ArtMesh* m, size_t first_vertex, size_t first_triangle) {
  size_t end_vertex = m->vertices.size(), end_triangle = m->triangles.size();
  int shift = static_cast<int>(end_vertex - first_vertex);
  for (size_t k = first_vertex; k < end_vertex; k++) {
    ArtVertex v = m->vertices[k];
    v.position.x = -v.position.x;
    v.normal.x = -v.normal.x;
    m->vertices.push_back(v);
  }
  for (size_t k = first_triangle; k < end_triangle; k++) {
    auto t = m->triangles[k];
    m->triangles.push_back({t[0] + shift, t[2] + shift, t[1] + shift});
  }
}

void model_translate(ArtModel* model, Vec3 offset) {
  for (ArtMesh& m : model->meshes)
    for (ArtVertex& v : m.vertices) v.position = v.position + offset;
}

void mesh_weigh(ArtMesh* m, const std::function<std::array<float, kMaxBones>(Vec3)>& weigh) {
  for (ArtVertex& v : m->vertices) v.weights = weigh(v.position);
}

size_t model_vertex_count(const ArtModel& model) {
  size_t n = 0;
  for (const ArtMesh& m : model.meshes) n += m.vertices.size();
  return n;
}

size_t model_triangle_count(const ArtModel& model) {
  size_t n = 0;
  for (const ArtMesh& m : model.meshes) n += m.triangles.size();
  return n;
}

namespace {

// A number with at most `decimals` decimals and no trailing zeros, which
// keeps the files small; "%f" reads it back the same.
void number_append(std::string* out, float value, int decimals) {
  char text[32];
  int n = snprintf(text, sizeof text, "%.*f", decimals, value);
  while (n > 1 && text[n - 1] == '0') n--;
  if (n > 0 && text[n - 1] == '.') n--;
  text[n] = 0;
  if (strcmp(text, "-0") == 0) snprintf(text, sizeof text, "0");
  out->append(text);
}

}  // namespace

std::string jm_text(const ArtModel& model) {
  std::string out;
  char line[128];
  if (model.bones > 0) {
    snprintf(line, sizeof line, "JM2\n%d %s\n", model.bones, model.skeleton.c_str());
    out += line;
  } else {
    out += "JM1\n";
  }
  for (const ArtMesh& m : model.meshes) {
    snprintf(line, sizeof line, "%g %g %g %g %g %zu %zu\n", m.shininess, m.env_strength,
             m.specular.x, m.specular.y, m.specular.z, m.vertices.size(), m.triangles.size());
    out += line;
    for (const ArtVertex& v : m.vertices) {
      const float values[8] = {v.position.x, v.position.y, v.position.z, v.normal.x,
                               v.normal.y,   v.normal.z,   v.u,          v.v};
      for (int k = 0; k < 8; k++) {
        number_append(&out, values[k], k >= 3 && k < 6 ? 3 : 4);
        out += ' ';
      }
      for (int b = 0; b < model.bones; b++) {
        number_append(&out, v.weights[b], 3);
        out += ' ';
      }
      out.back() = '\n';
    }
    for (const auto& t : m.triangles) {
      snprintf(line, sizeof line, "%d %d %d\n", t[0], t[1], t[2]);
      out += line;
    }
  }
  return out;
}
