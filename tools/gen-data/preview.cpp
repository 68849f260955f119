// Preview pictures of the generated models, drawn in software before they
// are written: a textured, z-buffered, simply lit rasteriser, whole bikes
// assembled at their body positions with the rider posed sitting on them.
#include <cmath>
#include <cstdio>
#include <limits>

#include "art.h"

namespace {

// A rotation as the images of the model's x, y and z axes.
struct Rotation {
  // Each field is where the model's x, y or z axis ends up; the defaults are the identity.
  Vec3 x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
};
// Applies the rotation as a weighted sum of the axis images, weighted by the vector's own
// components.
Vec3 rotate(const Rotation& r, Vec3 v) {
  return r.x * v.x + r.y * v.y + r.z * v.z;
}

// A pose of a skinned model: per bone its rotation, origin and bind origin.
struct Skin {
  // Per bone: a vertex is moved to its bone's frame by subtracting bind, rotating by rotation and
  // adding origin.
  Rotation rotation[kRiderBones];
  Vec3 origin[kRiderBones], bind[kRiderBones];
};

// A rigid item uses rotation and position; a skinned item, with skin set, ignores both. The
// pointed-to model, texture and skin must outlive the draw.
struct Item {
  const ArtModel* model;
  const GenImage* texture;  // none: flat grey
  Rotation rotation;
  Vec3 position;
  const Skin* skin = nullptr;
};

struct Canvas {
  int width, height;
  // Depth holds 1 / distance with 0 for empty, so the larger value is nearer and a cleared buffer
  // loses to anything drawn.
  std::vector<float> depth;  // 1 / distance, 0 = nothing
  std::vector<Colour> colour;
};

struct Camera {
  Vec3 eye, right, up, forward;
  float focal;
};

// Right is forward × world up and up is right × forward. Focal is pixels per unit at distance 1: a
// width of 1280 and 40° gives 640 / tan 20° ≈ 1758.
Camera camera_make(Vec3 eye, Vec3 target, float fov_degrees, int width) {
  Camera c;
  c.eye = eye;
  c.forward = vec_unit(target - eye);
  c.right = vec_unit(vec_cross(c.forward, {0, 1, 0}));
  c.up = vec_cross(c.right, c.forward);
  c.focal = width / 2 / std::tan(fov_degrees * 3.14159265f / 360);
  return c;
}

struct ScreenVertex {
  float x, y, w;  // screen position and 1 / depth
  float u, v;
  Vec3 normal;
};

// Nearest-pixel lookup: u wraps round horizontally while v is flipped, so v = 0 is the bottom row,
// and clamped. No texture gives flat grey; a one- or two-channel texture repeats its first channel
// as grey.
Colour texel(const GenImage* t, float u, float v) {
  if (!t) return {170, 170, 170};
  int x = static_cast<int>(std::floor(u * t->width)),
      y = static_cast<int>(std::floor((1 - v) * t->height));
  // A modulo that stays non-negative for negative u: x = −1 on a width of 64 gives 63.
  x = ((x % t->width) + t->width) % t->width;
  y = std::clamp(y, 0, t->height - 1);
  const uint8_t* p = &t->pixels[(static_cast<size_t>(y) * t->width + x) * t->channels];
  return t->channels >= 3 ? Colour{float(p[0]), float(p[1]), float(p[2])}
                          : Colour{float(p[0]), float(p[0]), float(p[0])};
}

void triangle_draw(Canvas* c, const ScreenVertex v[3], const GenImage* texture, Vec3 light,
                   float specular) {
  float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
  // Nearly zero screen area: the triangle is edge-on or degenerate and is skipped.
  if (std::abs(area) < 1e-6f) return;
  // Counter-clockwise in the world is clockwise on a screen whose y runs down.
  bool back = area > 0;
  int x0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].x, v[1].x, v[2].x}))));
  int x1 = std::min(c->width - 1, static_cast<int>(std::ceil(std::max({v[0].x, v[1].x, v[2].x}))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].y, v[1].y, v[2].y}))));
  int y1 = std::min(c->height - 1, static_cast<int>(std::ceil(std::max({v[0].y, v[1].y, v[2].y}))));
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float b0 = ((v[1].x - px) * (v[2].y - py) - (v[2].x - px) * (v[1].y - py)) / area;
      float b1 = ((v[2].x - px) * (v[0].y - py) - (v[0].x - px) * (v[2].y - py)) / area;
      float b2 = 1 - b0 - b1;
      // Same barycentric test as paint_triangle, here in the projected screen positions.
      if (b0 < 0 || b1 < 0 || b2 < 0) continue;
      // 1 / depth varies linearly across the screen, so it can be interpolated directly; ties keep
      // the pixel drawn first.
      float w = b0 * v[0].w + b1 * v[1].w + b2 * v[2].w;
      size_t k = static_cast<size_t>(y) * c->width + x;
      if (w <= c->depth[k]) continue;
      c->depth[k] = w;
      // Back faces still write depth, so they hide what lies behind them, and are painted magenta
      // to stand out in the picture.
      if (back) {  // a face seen from inside: shows a wrongly wound or open surface
        c->colour[k] = {255, 0, 255};
        continue;
      }
      // Perspective-correct texture coordinates.
      float q0 = b0 * v[0].w / w, q1 = b1 * v[1].w / w, q2 = b2 * v[2].w / w;
      float u = q0 * v[0].u + q1 * v[1].u + q2 * v[2].u;
      float tv = q0 * v[0].v + q1 * v[1].v + q2 * v[2].v;
      Vec3 n = vec_unit(v[0].normal * q0 + v[1].normal * q1 + v[2].normal * q2);
      float diffuse = std::max(0.0f, vec_dot(n, light));
      // Ambient 0.38 plus up to 0.7 of diffuse, so a face turned straight to the light comes out
      // at 1.08 times its texel; the highlight adds white, sharpened by the 12th power.
      float lit = 0.38f + 0.7f * diffuse;
      float shine =
          specular * std::pow(std::max(0.0f, n.y * 0.5f + vec_dot(n, light) * 0.5f), 12.0f);
      Colour t = texel(texture, u, tv);
      c->colour[k] = {t.r * lit + 255 * shine, t.g * lit + 255 * shine, t.b * lit + 255 * shine};
    }
}

void item_draw(Canvas* c, const Camera& cam, const Item& item) {
  // One fixed light from above, shared by every item.
  const Vec3 light = vec_unit({0.45f, 0.8f, -0.35f});
  for (const ArtMesh& mesh : item.model->meshes) {
    if (mesh.shininess < 0) continue;  // reflection overlays need the sky
    std::vector<ScreenVertex> sv(mesh.vertices.size());
    std::vector<bool> visible(mesh.vertices.size());
    for (size_t k = 0; k < mesh.vertices.size(); k++) {
      const ArtVertex& mv = mesh.vertices[k];
      Vec3 p = mv.position, n = mv.normal;
      // Skinned vertices blend each weighted bone's placement of the point and normal; bones of
      // zero weight are skipped.
      if (item.skin) {
        Vec3 sp, sn;
        for (int b = 0; b < kRiderBones; b++) {
          float w = mv.weights[b];
          if (w == 0) continue;
          const Rotation& r = item.skin->rotation[b];
          sp = sp + (rotate(r, p - item.skin->bind[b]) + item.skin->origin[b]) * w;
          sn = sn + rotate(r, n) * w;
        }
        p = sp, n = sn;
      } else {
        p = rotate(item.rotation, p) + item.position;
        n = rotate(item.rotation, n);
      }
      Vec3 d = p - cam.eye;
      // Distance along the view direction; a triangle with any vertex nearer than 0.1 is dropped
      // whole rather than clipped.
      float z = vec_dot(d, cam.forward);
      visible[k] = z > 0.1f;
      float w = visible[k] ? 1 / z : 0;
      // Perspective projection about the canvas centre, y flipped for the screen: with focal 1758,
      // a point 1 unit right at distance 10 lands about 176 pixels right of centre.
      sv[k] = {c->width / 2 + vec_dot(d, cam.right) * cam.focal * w,
               c->height / 2 - vec_dot(d, cam.up) * cam.focal * w,
               w,
               mv.u,
               mv.v,
               vec_unit(n)};
    }
    for (const auto& t : mesh.triangles) {
      if (!visible[t[0]] || !visible[t[1]] || !visible[t[2]]) continue;
      ScreenVertex tri[3] = {sv[t[0]], sv[t[1]], sv[t[2]]};
      // The highlight strength is a quarter of the mesh's specular red component.
      triangle_draw(c, tri, item.texture, light, mesh.specular.x * 0.25f);
    }
  }
}

// Draws the items at twice the size and averages down to width × height.
GenImage scene_render(const std::vector<Item>& items, Vec3 eye, Vec3 target, float fov, int width,
                      int height) {
  // Rendering at twice the size gives four samples per output pixel; the background is sky above
  // the middle row and ground below it whatever the camera.
  Canvas c = {width * 2, height * 2, {}, {}};
  c.depth.assign(static_cast<size_t>(c.width) * c.height, 0);
  c.colour.resize(c.depth.size());
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      c.colour[static_cast<size_t>(y) * c.width + x] =
          y < c.height / 2 ? Colour{150, 185, 225} : Colour{120, 105, 80};
  // The camera gets the doubled width so the field of view matches the output.
  Camera cam = camera_make(eye, target, fov, c.width);
  for (const Item& item : items) item_draw(&c, cam, item);
  GenImage g = image_make(width, height, 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      Colour sum = {0, 0, 0};
      // k picks the 2 × 2 block: k = 3 reads row 2y + 1, column 2x + 1.
      for (int k = 0; k < 4; k++) {
        const Colour& s = c.colour[static_cast<size_t>(2 * y + k / 2) * c.width + 2 * x + k % 2];
        sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
      }
      uint8_t* px = image_at(&g, x, y);
      px[0] = channel_byte(sum.r / 4), px[1] = channel_byte(sum.g / 4),
      px[2] = channel_byte(sum.b / 4);
    }
  return g;
}

// The middle joint of a two-segment limb from root a to target b with
// lengths la and lb, bent towards the hint point.
Vec3 limb_joint(Vec3 a, float la, Vec3 b, float lb, Vec3 hint) {
  // Law of cosines: g is how far along a→b the joint sits, and the square root its distance off
  // that line towards the hint. With la = lb = 1 and d = 1, g = 0.5 and the offset is √0.75 ≈
  // 0.87. The reach is capped at 95% of la + lb, so an out-of-reach target leaves the limb
  // slightly bent.
  Vec3 u = vec_unit(b - a);
  float d = std::min(vec_length(b - a), 0.95f * (la + lb));
  float g = (la * la + d * d - lb * lb) / (2 * d);
  Vec3 h = hint - a;
  Vec3 p = vec_unit(h - u * vec_dot(h, u));
  return a + u * g + p * std::sqrt(std::max(0.0f, la * la - g * g));
}

// A basis whose x runs along first, with z perpendicular to first and ref and y completing it.
Rotation rows_from_first(Vec3 first, Vec3 ref) {
  Rotation r;
  r.x = vec_unit(first);
  r.z = vec_unit(vec_cross(r.x, ref));
  r.y = vec_cross(r.z, r.x);
  return r;
}

// As above but with y along second and z taken from k × y.
Rotation rows_from_second(Vec3 second, Vec3 k) {
  Rotation r;
  r.y = vec_unit(second);
  r.z = vec_unit(vec_cross(k, r.y));
  r.x = vec_cross(r.y, r.z);
  return r;
}

// The rider sitting on a bike at its build position: hands on the grips,
// feet on the pegs.
Skin rider_seated(const BikeInfo& b) {
  Vec3 body = {b.rider_body_pos[0], b.rider_body_pos[1], b.rider_body_pos[2]};
  auto at = [](const float base[3], const float p[3]) {
    return Vec3{base[0] + p[0], base[1] + p[1], base[2] + p[2]};
  };
  Vec3 shoulder[2], hip[2], grip[2], peg[2], elbow[2], knee[2];
  for (int s = 0; s < 2; s++) {
    shoulder[s] = at(b.rider_body_pos, b.shoulder[s]);
    hip[s] = at(b.rider_body_pos, b.hip[s]);
    grip[s] = at(b.fork_upper_pos, b.grip[s]);
    peg[s] = at(b.frame_pos, b.peg[s]);
    // The hints push each joint out to its own side; elbows are hinted down and towards +z, knees
    // towards −z, which sets the direction each limb bends.
    float out = s ? 0.5f : -0.5f;
    elbow[s] =
        limb_joint(shoulder[s], b.upper_arm, grip[s], b.forearm, shoulder[s] + Vec3{out, -1, 2});
    knee[s] = limb_joint(hip[s], b.thigh, peg[s], b.shin, hip[s] + Vec3{out, 0, -2});
  }
  // The hip-to-shoulder line in the side plane, the reference for the upper arms.
  Vec3 spine = {0, b.shoulder[0][1] - b.hip[0][1], b.shoulder[0][2] - b.hip[0][2]};
  Vec3 g = grip[1] - grip[0], k = hip[1] - hip[0];
  Skin skin;
  // Bone order here matches the origins set below: 0–1 elbows, 2–3 shoulders, 4–5 knees, 6–7 hips,
  // 8 the middle of the hips.
  const float bind[kRiderBones][3] = {
      {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
      {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
      {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0, -0.88f, 0.01f}};
  for (int i = 0; i < kRiderBones; i++) skin.bind[i] = {bind[i][0], bind[i][1], bind[i][2]};
  skin.origin[0] = elbow[0], skin.origin[1] = elbow[1];
  skin.origin[2] = shoulder[0], skin.origin[3] = shoulder[1];
  skin.origin[4] = knee[0], skin.origin[5] = knee[1];
  skin.origin[6] = hip[0], skin.origin[7] = hip[1];
  skin.origin[8] = {0, hip[0].y, hip[0].z};
  // The two upper arms take their x axis along the arm in opposite senses, shoulder to elbow on
  // side 0 and elbow to shoulder on side 1; the forearms below do the same.
  skin.rotation[2] = rows_from_first(shoulder[0] - elbow[0], spine);
  skin.rotation[3] = rows_from_first(elbow[1] - shoulder[1], spine);
  for (int s = 0; s < 2; s++) {
    // Forearm x runs along the forearm, y across it and the handlebar line, z completes the basis;
    // thighs and shins take y up the limb and z from the hip-to-hip line.
    Vec3 first = s ? grip[1] - elbow[1] : elbow[0] - grip[0];
    Vec3 q = s ? g : g * -1;
    Rotation r;
    r.x = vec_unit(first);
    r.y = vec_unit(vec_cross(q, r.x));
    r.z = vec_cross(r.x, r.y);
    skin.rotation[s] = r;
    skin.rotation[6 + s] = rows_from_second(hip[s] - knee[s], k);
    skin.rotation[4 + s] = rows_from_second(knee[s] - peg[s], k);
  }
  Vec3 mid_shoulder = (shoulder[0] + shoulder[1]) * 0.5f, mid_hip = (hip[0] + hip[1]) * 0.5f;
  Rotation t;
  t.x = {1, 0, 0};
  // The torso keeps world x and points y from the middle of the hips to the middle of the
  // shoulders.
  t.y = vec_unit(mid_shoulder - mid_hip);
  t.z = vec_cross(t.x, t.y);
  skin.rotation[8] = t;
  (void)body;
  return skin;
}

// The skin of the bind pose itself: every bone where it was built.
Skin skin_bind_pose() {
  // Only bind is kept from the seated pose; with identity rotations and origin = bind, each vertex
  // maps to (p − bind) + bind = p.
  Skin s = rider_seated(*bike_info_at(0));
  for (int i = 0; i < kRiderBones; i++) {
    s.rotation[i] = Rotation();
    s.origin[i] = s.bind[i];
  }
  return s;
}

// Everything needed to draw one whole bike with its rider.
struct BikeScene {
  // Items made by bike_scene_items point into these members, so the scene must stay alive and in
  // place while they are drawn.
  ArtModel parts[art_count], front, rear, body, head, plate;
  GenImage livery, wheels, gear, helmet;
  Skin skin;
  Rotation head_rotation;
  Vec3 head_position;
};

void bike_scene_make(BikeScene* s, const std::string& base, const std::string& livery, Detail d) {
  const BikeInfo& b = *bike_info_of_base(base);
  for (int p = 0; p < art_count; p++) s->parts[p] = bike_part_model(base, BikeArtPart(p), d);
  s->front = wheel_model(true, d);
  s->rear = wheel_model(false, d);
  s->body = rider_body_model(d, false);
  s->head = rider_head_model(d);
  s->plate = rider_plate_model();
  // The livery picture is chosen by file name; the last match wins, and without one livery stays
  // as default-constructed.
  for (const Livery& l : bike_liveries())
    if (l.file == livery) s->livery = bike_livery_picture(l);
  s->wheels = wheel_picture("wheels.png");
  s->gear = rider_body_picture("rider_body.png");
  s->helmet = rider_head_picture("rider_head.png");
  s->skin = rider_seated(b);
  s->head_position = Vec3{b.rider_body_pos[0], b.rider_body_pos[1], b.rider_body_pos[2]} +
                     Vec3{b.head[0], b.head[1], b.head[2]};
  // A tilt of 0.3 rad about the x axis, which keeps its default image.
  float a = 0.3f;  // looking a little down the track
  s->head_rotation.y = {0, std::cos(a), -std::sin(a)};
  s->head_rotation.z = {0, std::sin(a), std::cos(a)};
}

std::vector<Item> bike_scene_items(const BikeScene& s, const BikeInfo& b, bool rider) {
  auto v = [](const float p[3]) { return Vec3{p[0], p[1], p[2]}; };
  // Each part p is placed at at[p]; parts 4 and 5 reuse the frame and upper-fork positions.
  const float* at[art_count] = {b.frame_pos,    b.fork_upper_pos, b.fork_lower_pos,
                                b.swingarm_pos, b.frame_pos,      b.fork_upper_pos};
  std::vector<Item> items;
  for (int p = 0; p < art_count; p++) items.push_back({&s.parts[p], &s.livery, {}, v(at[p])});
  items.push_back({&s.front, &s.wheels, {}, v(b.front_wheel_pos)});
  items.push_back({&s.rear, &s.wheels, {}, v(b.rear_wheel_pos)});
  if (rider) {
    // Body and plate are skinned, so their rotation and position stay empty; the head is placed
    // rigidly.
    items.push_back({&s.body, &s.gear, {}, {}, &s.skin});
    items.push_back({&s.plate, &s.gear, {}, {}, &s.skin});
    items.push_back({&s.head, &s.helmet, s.head_rotation, s.head_position});
  }
  return items;
}

bool picture_write(const std::string& folder, const std::string& name, const GenImage& g) {
  return content_write(folder, name, png_bytes(g));
}

}  // namespace

bool preview_write(const std::string& folder) {
  // Each bike is drawn at full detail from the side, front, chase and (without rider) other side,
  // and at coarse detail from the side only.
  const int w = 640, h = 480;
  // A whole bike of every engine class from the side, the front quarter and
  // the chase camera, with its rider; the coarse level from the side.
  for (auto [base, livery] : {std::pair{"crf450", "crf450.png"},
                              {"crf250", "crf250.png"},
                              {"yz250", "yz250.png"},
                              {"kx125", "kx125.png"},
                              {"yz125", "yz125-tall-works.png"}}) {
    const BikeInfo& b = *bike_info_of_base(base);
    for (Detail d : {detail_full, detail_coarse}) {
      BikeScene s;
      bike_scene_make(&s, base, livery, d);
      std::vector<Item> items = bike_scene_items(s, b, true);
      // Coarse pictures get "_lod" in their names so both levels can share a folder.
      std::string stem = std::string(base) + (d == detail_coarse ? "_lod" : "");
      Vec3 centre = {0, 2.4f, 3.6f};
      if (!picture_write(folder, stem + "_side.png",
                         scene_render(items, {14, 2.8f, 3.6f}, centre, 40, w, h)))
        return false;
      if (d == detail_coarse) continue;
      if (!picture_write(folder, stem + "_front.png",
                         scene_render(items, {-7, 4.5f, -5}, centre, 45, w, h)) ||
          !picture_write(folder, stem + "_chase.png",
                         scene_render(items, {2.5f, 7.5f, 16}, {0, 3, 3}, 50, w, h)) ||
          !picture_write(
              folder, stem + "_bare.png",
              scene_render(bike_scene_items(s, b, false), {-13, 3.5f, 1}, centre, 40, w, h)))
        return false;
    }
  }
  // The liveries side by side on their own bikes, without riders.
  for (const Livery& l : bike_liveries()) {
    BikeScene s;
    bike_scene_make(&s, l.base, l.file, detail_full);
    std::vector<Item> items = bike_scene_items(s, *bike_info_of_base(l.base), false);
    // Each livery picture is named after its livery file.
    std::string name = "livery_" + l.file;
    if (!picture_write(folder, name,
                       scene_render(items, {12, 3.5f, 5}, {0, 2.2f, 3.6f}, 40, 320, 240)))
      return false;
  }
  // The rider in the bind pose, the helmet, the wheels and the track objects.
  Skin bind = skin_bind_pose();
  // Body and plate drawn in the bind pose, so the model is seen as built.
  ArtModel body = rider_body_model(detail_full, false), plate = rider_plate_model();
  GenImage gear = rider_body_picture("rider_body-sunset.png");
  std::vector<Item> rider = {{&body, &gear, {}, {}, &bind}, {&plate, &gear, {}, {}, &bind}};
  ArtModel head = rider_head_model(detail_full);
  GenImage helmet = rider_head_picture("rider_head.png");
  ArtModel front = wheel_model(true, detail_full), rear = wheel_model(false, detail_full);
  GenImage wheels = wheel_picture("wheels-gold.png");
  if (!picture_write(folder, "rider_front.png",
                     scene_render(rider, {0, 0, -11}, {0, -1.4f, 0}, 45, w, h)) ||
      !picture_write(folder, "rider_back.png",
                     scene_render(rider, {4, 1, 9}, {0, -1.4f, 0}, 45, w, h)) ||
      !picture_write(
          folder, "helmet.png",
          scene_render({{&head, &helmet, {}, {}}}, {-1.4f, 1.2f, -1.8f}, {0, 0.4f, 0}, 45, w, h)) ||
      !picture_write(
          folder, "wheels.png",
          scene_render({{&front, &wheels, {}, {-1.4f, 0, 0}}, {&rear, &wheels, {}, {1.4f, 0, 0}}},
                       {-3.5f, 1.5f, -3.5f}, {0, 0, 0}, 50, w, h)))
    return false;
  for (const std::string& name : object_model_names()) {
    ArtModel m = object_model(name, detail_full);
    // The tower is viewed from 30 units away and aimed at 10 units up to fit its height; other
    // objects from 6 units, aimed at 0.5. With no texture every texel is flat grey.
    float r = name == "tower" ? 30 : 6;
    if (!picture_write(folder, "object_" + name + ".png",
                       scene_render({{&m, nullptr, {}, {}}}, {r * 0.6f, r * 0.5f, -r * 0.8f},
                                    {0, name == "tower" ? 10.0f : 0.5f, 0}, 50, 320, 240)))
      return false;
  }
  return true;
}
