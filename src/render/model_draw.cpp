// Drawing models with fixed-function GL: the lit pass with display lists and
// skinning on the processor, the additive environment pass, statues and bikes.
#include "render/model_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "bike/pose.h"
#include "files/model.h"
#include "files/texture.h"
#include "render/counters.h"
#include "render/gl_extensions.h"
#include "render/shaders.h"
#include "track/track.h"

float model_lod_scale = 1, model_lod_bias = 0;
float model_detail_setting = 50;

namespace {

constexpr float min_shininess = 0.125f;  // GL treats 0 as a flat, glaring highlight
float shiny_alpha = 1;                   // a translucent bike's share of its reflections

void bike_parts_draw(const Bike* bike, const float eye[3], int mode);
const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Scratch arrays for skinned and environment-mapped meshes, reused every draw.
std::vector<float> scratch_positions, scratch_normals, scratch_uvs, scratch_tangents;

void mesh_gl_release(Mesh* mesh) {
  if (gl_context_exists() && mesh->display_list) glDeleteLists(mesh->display_list, 1);
}

// Multiplies the modelview by the model-to-world transform.
void transform_apply(const float rotation[3][3], const float position[3]) {
  GLfloat m[16] = {};
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) m[col * 4 + row] = rotation[col][row];
  for (int row = 0; row < 3; row++) m[12 + row] = position[row];
  m[15] = 1;
  glMultMatrixf(m);
}

// Draws the triangles from arrays; tangents (may be nullptr) go to texture
// coordinate set 1, where the normal-mapping programs read them.
void arrays_draw(const Mesh& mesh, const float* positions, const float* normals, const float* uvs,
                 const float* tangents) {
  if (mesh.triangles.empty()) return;
  bool tangent_set = tangents && gl_client_active_texture;
  if (tangent_set) {
    gl_client_active_texture(GL_TEXTURE0 + 1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, tangents);
    gl_client_active_texture(GL_TEXTURE0);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, uvs);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.triangles.size()), GL_UNSIGNED_INT,
                 mesh.triangles.data());
  if (tangent_set) {
    gl_client_active_texture(GL_TEXTURE0 + 1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_client_active_texture(GL_TEXTURE0);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

bool skinned(const Mesh& mesh, const RiderPose* pose) {
  return pose && mesh.bone_count > 0;
}

// Positions and normals of a mesh in the world: skinned by the pose, or
// turned and moved by the model transform. With tangents, they are skinned too.
void world_vertices(const Mesh& mesh, const float rotation[3][3], const float position[3],
                    const RiderPose* pose, bool tangents = false) {
  size_t n = static_cast<size_t>(mesh.vertex_count);
  scratch_positions.resize(n * 3);
  scratch_normals.resize(n * 3);
  if (tangents) scratch_tangents.resize(n * 3);
  for (size_t i = 0; i < n; i++) {
    const float* v = &mesh.positions[i * 3];
    const float* nv = &mesh.normals[i * 3];
    float* pv = &scratch_positions[i * 3];
    float* qv = &scratch_normals[i * 3];
    if (skinned(mesh, pose)) {
      const float* w = &mesh.weights[i * mesh.bone_count];
      pose_skin_vertex(*pose, w, mesh.bone_count, v, nv, pv, qv);
      if (tangents) {
        float ignored[3];
        pose_skin_vertex(*pose, w, mesh.bone_count, v, &mesh.tangents[i * 3], ignored,
                         &scratch_tangents[i * 3]);
      }
      continue;
    }
    for (int k = 0; k < 3; k++) {
      pv[k] = position[k] + v[0] * rotation[0][k] + v[1] * rotation[1][k] + v[2] * rotation[2][k];
      qv[k] = nv[0] * rotation[0][k] + nv[1] * rotation[1][k] + nv[2] * rotation[2][k];
      if (tangents) {
        const float* t = &mesh.tangents[i * 3];
        scratch_tangents[i * 3 + k] =
            t[0] * rotation[0][k] + t[1] * rotation[1][k] + t[2] * rotation[2][k];
      }
    }
  }
}

void texture_bind(TextureHandle texture) {
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    frame_counter_add(&frame_counters.texture_changes);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

// Draws one mesh where it belongs: skinned by the pose into the world, or
// from its display list under the model transform.
void mesh_place_draw(Mesh& mesh, const float rotation[3][3], const float position[3],
                     const RiderPose* pose, const float* uvs) {
  bool tangents = shaders && gl_client_active_texture;
  glPushMatrix();
  if (skinned(mesh, pose)) {
    world_vertices(mesh, rotation, position, pose, tangents);
    arrays_draw(mesh, scratch_positions.data(), scratch_normals.data(), uvs ? uvs : mesh.uvs.data(),
                tangents ? scratch_tangents.data() : nullptr);
  } else {
    transform_apply(rotation, position);
    if (!mesh.display_list && !mesh.triangles.empty()) {
      mesh.display_list = glGenLists(1);
      glNewList(mesh.display_list, GL_COMPILE);
      arrays_draw(mesh, mesh.positions.data(), mesh.normals.data(), mesh.uvs.data(),
                  gl_client_active_texture ? mesh.tangents.data() : nullptr);
      glEndList();
    }
    if (mesh.display_list) glCallList(mesh.display_list);
  }
  glPopMatrix();
}

// A map on texture unit 1 or 2 (unit 0 stays active).
void unit_bind(int unit, TextureHandle texture) {
  gl_active_texture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  gl_active_texture(GL_TEXTURE0);
  frame_counter_add(&frame_counters.texture_changes);
}

// A texture for the lit pass; with shaders its maps go to units 1 and 2 and
// the program follows from the maps there are.
void lit_textures_bind(TextureHandle texture, TextureHandle normal_map,
                       TextureHandle specular_map) {
  texture_bind(texture);
  if (!shaders) return;
  bool normals = normal_map && texture_units >= 2 && gl_active_texture;
  bool speculars = normals && specular_map && texture_units >= 3;
  if (normals) unit_bind(1, normal_map);
  if (speculars) unit_bind(2, specular_map);
  use_program(speculars ? program_norm_spec_lit : normals ? program_norm_lit : program_lit);
}

// With shaders, the environment program for the shiny pass (normal-mapped when there is a map).
void shiny_program_use(TextureHandle normal_map) {
  if (!shaders) return;
  bool normals = normal_map && texture_units >= 2 && gl_active_texture;
  if (normals) unit_bind(1, normal_map);
  use_program(normals ? program_norm_env : program_env);
}

Model* level_choose(Model* model, const float eye[3], const float position[3]) {
  float d[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
  float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Levels are owned by the model; only their display lists change here.
  return const_cast<Model*>(model_level(model, distance, model_lod_scale, model_lod_bias));
}

// The model-to-world rotation of a physics body: its matrix's columns.
void body_transform(dBodyID body, float rotation[3][3], float position[3]) {
  const dReal* r = dBodyGetRotation(body);
  const dReal* p = dBodyGetPosition(body);
  for (int axis = 0; axis < 3; axis++) {
    for (int k = 0; k < 3; k++) rotation[axis][k] = static_cast<float>(r[k * 4 + axis]);
    position[axis] = static_cast<float>(p[axis]);
  }
}

}  // namespace

void env_map_coordinate(const float direction[3], float out[2]) {
  double x = direction[0], y = direction[1], z = direction[2];
  double l = std::sqrt(x * x + y * y + z * z);
  if (!(l > 0)) {
    out[0] = out[1] = 0.5f;
    return;
  }
  x /= l, y /= l, z /= l;
  double h = std::sqrt(x * x + z * z);
  double r = std::acos(std::clamp(y, -1.0, 1.0)) * 0.15915494309189535;  // 1/(2π)
  if (!(h > 1e-12)) {
    out[0] = static_cast<float>(0.5 + r);  // straight down: the rim, any side will do
    out[1] = 0.5f;
    return;
  }
  out[0] = static_cast<float>(x / h * r + 0.5);
  out[1] = static_cast<float>(z / h * r + 0.5);
}

void model_draw(Model* model, const float eye[3], const float rotation[3][3],
                const float position[3], const RiderPose* pose) {
  if (!model || !gl_context_exists()) return;
  model_gl_release = mesh_gl_release;
  Model* level = level_choose(model, eye, position);
  for (Mesh& mesh : level->meshes) {
    if (mesh_shiny(mesh)) break;
    GLfloat specular[4] = {mesh.specular[0], mesh.specular[1], mesh.specular[2], 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(mesh.shininess, min_shininess, 128.0f));
    mesh_place_draw(mesh, rotation, position, pose, nullptr);
    frame_counter_add(&frame_counters.model_polygons, mesh.triangle_count);
  }
}

void model_draw_shiny(Model* model, const float eye[3], const float rotation[3][3],
                      const float position[3], const RiderPose* pose) {
  if (!model || !model->shiny || !gl_context_exists()) return;
  model_gl_release = mesh_gl_release;
  Model* level = level_choose(model, eye, position);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  texture_bind(lighting.sky_env);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The environment programs look the reflection up themselves.
  bool programmed =
      shaders && (program_current() == program_env || program_current() == program_norm_env);
  for (Mesh& mesh : level->meshes) {
    if (!mesh_shiny(mesh)) continue;
    float k = mesh.env_strength * shiny_alpha;
    glColor3f(k * mesh.specular[0], k * mesh.specular[1], k * mesh.specular[2]);
    if (programmed) {
      mesh_place_draw(mesh, rotation, position, pose, nullptr);
      continue;
    }
    // The reflected view direction of every vertex, looked up in the
    // angular map the way the environment program does.
    world_vertices(mesh, rotation, position, pose);
    size_t n = static_cast<size_t>(mesh.vertex_count);
    scratch_uvs.resize(n * 2);
    for (size_t i = 0; i < n; i++) {
      const float* p = &scratch_positions[i * 3];
      const float* q = &scratch_normals[i * 3];
      float v[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
      float vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (vl > 0)
        for (float& c : v) c /= vl;
      float d = v[0] * q[0] + v[1] * q[1] + v[2] * q[2];
      float r[3] = {v[0] - 2 * d * q[0], v[1] - 2 * d * q[1], v[2] - 2 * d * q[2]};
      env_map_coordinate(r, &scratch_uvs[i * 2]);
    }
    arrays_draw(mesh, scratch_positions.data(), scratch_normals.data(), scratch_uvs.data(),
                nullptr);
  }
  glPopAttrib();
}

void statues_draw(Track* track, const float eye[3]) {
  if (!track || !gl_context_exists()) return;
  std::vector<Statue>& statues = track->objects.statues;
  for (Statue& s : statues)
    if (!s.model && !s.model_name.empty()) s.model = model_get(s.model_name.c_str());

  // Where and how each statue stands this frame; false when it is skipped.
  auto placement = [&](const Statue& s, float rotation[3][3], float position[3]) {
    float d[3] = {s.x - eye[0], s.y - eye[1], s.z - eye[2]};
    float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float m = model_detail_setting;
    if (m <= 10 && d2 > (20 * m * m) * (20 * m * m)) return false;
    position[0] = s.x, position[1] = s.y, position[2] = s.z;
    std::copy(&s.orientation[0][0], &s.orientation[0][0] + 9, &rotation[0][0]);
    if (s.facing_range > 0 && d2 < s.facing_range * s.facing_range) {
      // Turned about the vertical so the model's +z faces the eye.
      float a = std::atan2(-d[0], -d[2]);
      float x[3] = {std::cos(a), 0, -std::sin(a)}, y[3] = {0, 1, 0},
            z[3] = {std::sin(a), 0, std::cos(a)};
      std::copy(x, x + 3, rotation[0]);
      std::copy(y, y + 3, rotation[1]);
      std::copy(z, z + 3, rotation[2]);
    }
    return true;
  };

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT |
               GL_TEXTURE_BIT);
  glEnable(GL_LIGHTING);
  GLfloat white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4fv(white);
  float rotation[3][3], position[3];
  for (const Statue& s : statues) {
    Model* model = static_cast<Model*>(s.model);
    if (!model || !s.texture || !placement(s, rotation, position)) continue;
    lit_textures_bind(s.texture, s.normal_map, s.specular_map);
    model_draw(model, eye, rotation, position, nullptr);
  }
  for (const Statue& s : statues) {
    Model* model = static_cast<Model*>(s.model);
    if (!model || !model->shiny || !placement(s, rotation, position)) continue;
    shiny_program_use(s.normal_map);
    model_draw_shiny(model, eye, rotation, position, nullptr);
  }
  use_program(program_fixed);
  glPopAttrib();
}

void bike_draw(const Bike* bike, const float eye[3], int mode, float alpha) {
  if (!bike || !gl_context_exists() || !(alpha > 0)) return;
  if (alpha < 1) {
    // Depth first, so that only the nearest surfaces are blended in and the
    // bike's inner parts do not show through its outer ones.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT |
                 GL_LIGHTING_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    bike_draw(bike, eye, mode, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    GLfloat faded[4] = {1, 1, 1, alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, faded);
    glColor4fv(faded);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    shiny_alpha = alpha;
    bike_parts_draw(bike, eye, mode);
    shiny_alpha = 1;
    glPopAttrib();
    return;
  }
  bike_parts_draw(bike, eye, mode);
}

namespace {

void bike_parts_draw(const Bike* bike, const float eye[3], int mode) {
  struct Part {
    BikeModel model;
    BikeBody body;
  };
  static const Part parts[] = {
      {model_frame, body_frame},
      {model_side_plates, body_frame},
      {model_fork_upper, body_fork_upper},
      {model_front_plate, body_fork_upper},
      {model_fork_lower, body_fork_lower},
      {model_swingarm, body_swingarm},
      {model_front_wheel, body_front_wheel},
      {model_rear_wheel, body_rear_wheel},
  };
  // The rider's skinned models: the full body and back plate, or in first
  // person the body made for it; with the rider hidden, none.
  std::vector<BikeModel> skinned_parts;
  if (mode == 0) skinned_parts = {model_rider_body, model_rider_plate};
  if (mode == 2) skinned_parts = {model_rider_body_fp};
  bool head = mode == 0 && bike->models[model_rider_head];

  RiderPose pose;
  if (!skinned_parts.empty() || head) pose = rider_pose(bike);
  float rider_at[3];
  const dReal* rp = dBodyGetPosition(bike->bodies[body_rider]);
  for (int k = 0; k < 3; k++) rider_at[k] = static_cast<float>(rp[k]);

  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (int shiny = 0; shiny < 2; shiny++) {
    auto draw = [&](Model* model, const float rotation[3][3], const float position[3],
                    const RiderPose* p) {
      if (shiny)
        model_draw_shiny(model, eye, rotation, position, p);
      else
        model_draw(model, eye, rotation, position, p);
    };
    // Each group's texture (lit) or program (shiny) before its models.
    auto group_use = [&](BikeTextureGroup g) {
      if (shiny)
        shiny_program_use(bike->normal_maps[g]);
      else
        lit_textures_bind(bike->textures[g], bike->normal_maps[g], bike->specular_maps[g]);
    };
    float rotation[3][3], position[3];
    for (const Part& part : parts) {
      Model* model = bike->models[part.model];
      if (!model || (shiny && !model->shiny)) continue;
      group_use(bike_model_group(part.model));
      body_transform(bike->bodies[part.body], rotation, position);
      draw(model, rotation, position, nullptr);
    }
    for (BikeModel m : skinned_parts) {
      Model* model = bike->models[m];
      if (!model || (shiny && !model->shiny)) continue;
      group_use(group_gear);
      draw(model, identity, rider_at, &pose);
    }
    Model* helmet = bike->models[model_rider_head];
    if (head && !(shiny && !helmet->shiny)) {
      group_use(group_helmet);
      draw(helmet, pose.head.rotation, pose.head.position, nullptr);
    }
  }
  use_program(program_fixed);
  glPopAttrib();
}

}  // namespace
