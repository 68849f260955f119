// The roost particle pool: emission from a wheel's ground contact, the
// per-tick flight, and the ground the particles carry from where they leave
// to where they land.
#include "race/roost.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "track/track.h"

// Both digging at launch and filling at landing move load × roost_erode / 1020, so a full load of
// 255 moves 0.25 × roost_erode and a value of 0 moves nothing.
float roost_erode = 0;

namespace {

constexpr float roost_dt = 1.0f / 128;         // one tick, seconds
constexpr float roost_gravity = 32;            // feet per second squared
constexpr float narrow_spread = 0.049087387f;  // π/64, radians
// Used twice in splash_emit: (normal ± across) has length √2, so 0.7071 × 0.7071 × speed × √2
// gives a spray speed of 0.7071 × speed.
constexpr float splash_share = 0.7071068f;     // each splash takes this share of the speed

// Both lists are singly linked through RoostParticle::next; a head of -1 means the list is empty.
// live counts the live list, and ready stays false until roost_reset has chained every particle
// onto the free list.
struct Pool {
  RoostParticle particles[roost_pool_size];
  int free_head = -1, live_head = -1;
  int live = 0;
  bool ready = false;
};

// Starts with ready false, so the first roost_spawn or roost_step builds the lists through
// roost_reset.
Pool pool;

// Uniform in 0..1 (1 excluded) from the race's generator.
float uniform() {
  // Each call advances the race's generator, so the number and order of draws must stay the same
  // for the roost to repeat race after race.
  return static_cast<float>(game_rng() >> 8) * (1.0f / 16777216.0f);
}

Billboard* billboard_of(const RoostParticle& p) {
  std::vector<Billboard>& list = track.objects.billboards;
  // A particle whose billboard index lies past the track's list still flies, lands and moves
  // ground, but nothing is drawn for it.
  return p.billboard < static_cast<int>(list.size()) ? &list[p.billboard] : nullptr;
}

// The billboard centred on the particle's position `ahead` seconds on.
void billboard_place(const RoostParticle& p, Billboard* b, float ahead) {
  b->x = p.position[0] + p.velocity[0] * ahead;
  b->y = p.position[1] + p.velocity[1] * ahead - b->size / 2;
  b->z = p.position[2] + p.velocity[2] * ahead;
}

void ground_move(float x, float z, float amount) {
  if (amount == 0 || track.terrain.heights.empty()) return;
  terrain_deform(&track.terrain, x, z, amount, bike_tick);
}

void pool_ready() {
  // Lazy start, so callers need not call roost_reset before the first spawn or step.
  if (!pool.ready) roost_reset();
}

float dot3(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalise(float v[3]) {
  float n = std::sqrt(dot3(v, v));
  // The negated test also rejects NaN. On false, v is left unscaled and every caller emits
  // nothing.
  if (!(n > 1e-6f)) return false;
  for (int k = 0; k < 3; k++) v[k] /= n;
  return true;
}

// Adds (r − 0.5)·randomize to each axis of v.
void jitter(float v[3], float randomize) {
  for (int k = 0; k < 3; k++) v[k] += (uniform() - 0.5f) * randomize;
}

int particle_count(const RoostType& r, int limit) {
  float whole = std::floor(r.count);
  // Example: a count of 2.3 gives 2, or 3 with probability 0.3, then no more than limit; a
  // negative count clamps to 0.
  int n = static_cast<int>(std::clamp(whole, 0.0f, 1e6f));
  // The fraction is thrown with its probability; a whole count draws nothing.
  if (r.count > whole && uniform() < r.count - whole) n++;
  return std::min(n, limit);
}

// Water: two sprays, one to each side of the travel, halfway up from the ground.
void splash_emit(const WheelContact* w, const RoostType& r, int n, float strength) {
  const dReal* lv = dBodyGetLinearVel(w->body);
  float v[3] = {static_cast<float>(lv[0]), static_cast<float>(lv[1]), static_cast<float>(lv[2])};
  float normal[3] = {w->normal[0], w->normal[1], w->normal[2]};
  if (!normalise(normal)) return;
  float along = dot3(v, normal);
  float travel[3];
  // Only the velocity along the ground is kept, so a wheel moving straight into the water with no
  // travel throws no splash.
  for (int k = 0; k < 3; k++) travel[k] = v[k] - normal[k] * along;
  float speed = std::sqrt(dot3(travel, travel));
  if (!normalise(travel)) return;
  float across[3];
  // Both inputs are unit length and at right angles, so across is a unit vector along the ground,
  // across the travel.
  cross3(normal, travel, across);
  float spray[2][3];
  for (int k = 0; k < 3; k++) {
    // Unit (normal ± across)/√2 times 0.7071·F.
    spray[0][k] = (normal[k] + across[k]) * splash_share * splash_share * speed;
    spray[1][k] = (normal[k] - across[k]) * splash_share * splash_share * speed;
  }
  // Alternates which side gets the first particle. With n = 3, even ticks throw sides 0,1,0 and
  // odd ticks 1,0,1, so odd counts even out over two ticks.
  int parity = static_cast<int>(bike_tick & 1);
  for (int i = 0; i < n; i++) {
    const float* s = spray[(i + parity) & 1];
    // Staggers the start points along the tick. With n = 4, particles start 0, ¼, ½ and ¾ of a
    // tick's flight ahead, not all stacked on the contact point.
    float share = roost_dt * i / n;
    float p[3], pv[3];
    for (int k = 0; k < 3; k++) {
      p[k] = w->point[k] + s[k] * share;
      pv[k] = s[k];
    }
    jitter(pv, r.randomize);
    float scale = uniform() * r.vscale;
    for (float& c : pv) c *= scale;
    roost_spawn(p, pv, strength, &r);
  }
}

// Dirt: thrown off the tread behind the contact patch while the wheel slips.
void dirt_emit(const WheelContact* w, const RoostType& r, int n, float strength, float max_spread) {
  float slip = std::sqrt(dot3(w->point_velocity, w->point_velocity));
  if (slip < r.slip_threshold) return;
  const dReal* c = dBodyGetPosition(w->body);
  const float centre[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                           static_cast<float>(c[2])};
  dVector3 ax;
  dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], ax);
  float axle[3] = {static_cast<float>(ax[0]), static_cast<float>(ax[1]), static_cast<float>(ax[2])};
  if (!normalise(axle)) return;
  const dReal* av = dBodyGetAngularVel(w->body);
  const float omega[3] = {static_cast<float>(av[0]), static_cast<float>(av[1]),
                          static_cast<float>(av[2])};
  float spin = dot3(omega, axle);  // rad/s about the axle
  float radius[3] = {w->point[0] - centre[0], w->point[1] - centre[1], w->point[2] - centre[2]};
  // Where the spin alone would drive the wheel: against the tread's motion at the ground.
  float tread[3];
  cross3(omega, radius, tread);
  // Positive when the contact point slides the way the spin carries the tread, that is, spinning
  // faster than the ground. A locked, skidding wheel gives the opposite sign and keeps the narrow
  // spread.
  bool wheelspin = dot3(w->point_velocity, tread) > 0;

  float spread = narrow_spread;
  if (wheelspin) {
    float span = r.fast_speed * r.fast_speed - r.slow_speed * r.slow_speed;
    // Spread is blended by spin squared. For example, slow 10, fast 20 and spin 15 give t = (225 −
    // 100) / 300 ≈ 0.42. Equal speeds give t = 1, the fast angle.
    float t = span != 0 ? (spin * spin - r.slow_speed * r.slow_speed) / span : 1;
    t = std::clamp(t, 0.0f, 1.0f);
    spread = r.slow_angle + t * (r.fast_angle - r.slow_angle);
  }
  spread = std::min(spread, max_spread);
  // The sampled angle turns the same way as the wheel spins, so points are taken where the tread
  // is rotating toward.
  float turn_sign = spin < 0 ? -1.0f : 1.0f;

  for (int i = 0; i < n; i++) {
    // The contact point turned about the axle, the way the tread leaves the ground.
    float a = uniform() * spread * turn_sign;
    float ca = std::cos(a), sa = std::sin(a);
    float axr[3];
    cross3(axle, radius, axr);
    float along = dot3(axle, radius);
    float p[3];
    // Rodrigues' rotation of radius about the unit axle by angle a; axr is axle × radius.
    for (int k = 0; k < 3; k++)
      p[k] = centre[k] + radius[k] * ca + axr[k] * sa + axle[k] * along * (1 - ca);
    dVector3 tv;
    // The particle leaves with the wheel body's own velocity at the rotated point, not the slip
    // velocity.
    dBodyGetPointVel(w->body, p[0], p[1], p[2], tv);
    float v[3] = {static_cast<float>(tv[0]), static_cast<float>(tv[1]), static_cast<float>(tv[2])};
    float share = roost_dt * i / n;
    for (int k = 0; k < 3; k++) p[k] += v[k] * share;
    jitter(v, r.randomize);
    for (float& x : v) x *= r.vscale;
    roost_spawn(p, v, strength, &r);
  }
}

// Fits the tyre contact hook's signature; the bike and the final flag are not passed on.
void emit_hook(Bike*, const WheelContact* wheel, int limit, float max_spread, bool) {
  roost_emit(wheel, limit, max_spread);
}

}  // namespace

// Particle i keeps billboard i for good. The free list runs 0, 1, …, 1999; anything live is
// dropped, and its billboard is hidden by texture 0 and alpha 0.
void roost_reset() {
  for (int i = 0; i < roost_pool_size; i++) {
    RoostParticle& p = pool.particles[i];
    p = RoostParticle{};
    p.billboard = i;
    p.next = i + 1 < roost_pool_size ? i + 1 : -1;
    if (Billboard* b = billboard_of(p)) {
      b->texture = 0;
      b->colour[3] = 0;
    }
  }
  pool.free_head = 0;
  pool.live_head = -1;
  pool.live = 0;
  pool.ready = true;
}

int roost_spawn(const float p[3], const float v[3], float strength, const RoostType* type) {
  pool_ready();
  if (pool.free_head < 0 || !type) return 0;
  int index = pool.free_head;
  RoostParticle& r = pool.particles[index];
  pool.free_head = r.next;
  for (int k = 0; k < 3; k++) {
    r.position[k] = p[k];
    r.velocity[k] = v[k];
  }
  // std::clamp passes a NaN through unchanged, hence the self-comparison. For example, strength
  // 0.1 gives load 102, and 0.25 or more gives 255.
  float s = std::clamp(strength, 0.0f, 0.25f);
  if (!(s == s)) s = 0;  // NaN carries nothing
  r.load = static_cast<uint8_t>(std::min(255, static_cast<int>(std::floor(s * 1020))));
  r.type = type;
  // The same load is handed back in roost_step where the particle lands.
  ground_move(p[0], p[2], -r.load * roost_erode / 1020);
  if (Billboard* b = billboard_of(r)) {
    b->size = type->size;
    b->aspect = 1;
    b->texture = type->texture;
    for (int c = 0; c < 4; c++) b->colour[c] = type->colour[c];
    billboard_place(r, b, 0);
  }
  // New particles go at the head, so the live list runs newest first.
  r.next = pool.live_head;
  pool.live_head = index;
  pool.live++;
  return 1;
}

void roost_emit(const WheelContact* wheel, int limit, float max_spread) {
  // Depth must be positive (NaN fails too), and there must be a heightmap and a known surface,
  // before anything is drawn from the generator.
  if (!wheel || !wheel->body || !(wheel->depth > 0) || limit <= 0) return;
  const Terrain* t = &track.terrain;
  if (t->heights.empty()) return;
  size_t type = static_cast<size_t>(surface_at(t, wheel->point[0], wheel->point[2]));
  if (type >= t->surfaces.size()) return;
  const SurfaceType& surface = t->surfaces[type];
  float strength = std::min(wheel->depth, 0.1f);
  const float slip = std::sqrt(dot3(wheel->point_velocity, wheel->point_velocity));
  for (const RoostType& r : surface.roost) {
    // A kind of 0 ends the surface's list, so entries after it are never thrown. Kind 2 is water;
    // every other kind is dirt.
    if (r.kind == 0) break;
    // A wheel rolling without sliding throws no dirt, and draws no numbers for it.
    if (r.kind == 1 && slip < r.slip_threshold) continue;
    int n = particle_count(r, limit);
    if (n <= 0) continue;
    if (r.kind == 2) {
      splash_emit(wheel, r, n, r.dig * strength);
    } else {
      dirt_emit(wheel, r, n, r.dig * strength, max_spread);
    }
  }
}

void roost_step() {
  pool_ready();
  const Terrain* t = &track.terrain;
  int previous = -1;
  for (int i = pool.live_head; i >= 0;) {
    RoostParticle& p = pool.particles[i];
    int next = p.next;
    const RoostType& type = *p.type;
    // Position moves with the velocity from before this tick's drag and gravity. A drag of 2 takes
    // 2/128 of the velocity off each tick.
    for (int k = 0; k < 3; k++) p.position[k] += p.velocity[k] * roost_dt;
    for (int k = 0; k < 3; k++) p.velocity[k] -= p.velocity[k] * roost_dt * type.drag;
    p.velocity[1] -= roost_gravity * roost_dt;
    Billboard* b = billboard_of(p);
    if (b) {
      b->size += roost_dt * type.grow;
      for (int c = 0; c < 4; c++)
        b->colour[c] = static_cast<uint8_t>(std::clamp(b->colour[c] + type.fade[c], 0, 255));
      billboard_place(p, b, 0);
    }
    // A particle lands only while falling and below the ground, so one rising past a slope keeps
    // flying.
    bool landed = p.velocity[1] < 0 && !t->heights.empty() &&
                  terrain_height(t, p.position[0], p.position[2]) > p.position[1];
    if (landed) {
      if (b) b->texture = 0;
      ground_move(p.position[0], p.position[2], p.load * roost_erode / 1020);
      // next was saved before p.next is reused for the free list; previous stays on the last
      // particle kept, so unlinking works mid-walk.
      if (previous < 0) {
        pool.live_head = next;
      } else {
        pool.particles[previous].next = next;
      }
      p.next = pool.free_head;
      pool.free_head = i;
      pool.live--;
    } else {
      previous = i;
    }
    i = next;
  }
}

void roost_frame_advance(float seconds) {
  if (!pool.ready) return;
  for (int i = pool.live_head; i >= 0; i = pool.particles[i].next) {
    const RoostParticle& p = pool.particles[i];
    // Only billboards move here; the particles' state is untouched, and the next roost_step places
    // them again at the tick.
    if (Billboard* b = billboard_of(p)) billboard_place(p, b, seconds);
  }
}

int roost_live_count() {
  return pool.live;
}

const RoostParticle& roost_particle(int i) {
  // An index out of range reads the nearest end of the pool instead.
  return pool.particles[std::clamp(i, 0, roost_pool_size - 1)];
}

void roost_install() {
  bike_roost_emit = emit_hook;
}
