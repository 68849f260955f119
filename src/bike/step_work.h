// What lets a tick's per-bike work run on several threads with the result of
// one: the joints that work makes for the coming world step can be kept in a
// list and made in the world later, in a fixed order, and the bike-pair test
// is split into a part that only looks (any thread) and a part that acts (one
// thread, pairs in order).
#pragma once

#include <vector>

#include "bike/bike.h"

// ---- Joints for the coming step ----

// A contact (also a tether or a rider spring) or an angular motor on one body.
struct StepJoint {
  bool motor;
  dContact contact;
  dBodyID a, b;               // b nullptr: against the static world
  dJointFeedback* feedback;   // contacts; nullptr for none
  double axis[3], vel, fmax;  // motors: world axis, rad/s, ft·lbf
};
using StepJointList = std::vector<StepJoint>;

// While set, the joints this thread makes go into this list instead of the
// world. The world's joint order decides the solver's result, so a list is made
// in the world (step_joints_make) at the place of the tick where its joints
// would have been made.
extern thread_local StepJointList* step_joints_kept;

// A contact joint between a and b (b nullptr: the static world) in the step's group.
void step_contact_make(const dContact& contact, dBodyID a, dBodyID b,
                       dJointFeedback* feedback = nullptr);
// An angular motor on one body for the coming step, holding its angular
// velocity about a world axis at vel (rad/s) with at most fmax (ft·lbf).
void step_motor_make(dBodyID body, const double axis[3], double vel, double fmax);
// Makes the list's joints in the world in list order and empties the list.
void step_joints_make(StepJointList* list);

// The world step's threads: a threading table and its id, which the world
// keeps (also a world made later) until they are changed; nullptr for the
// step on the calling thread alone. The table must outlive every world.
void physics_step_threads(const dThreadingFunctionsInfo* functions,
                          dThreadingImplementationID impl);

// ---- Bike pairs ----

// One sphere of a bike pair's test with its body.
struct PairBall {
  dBodyID body;
  double c[3];
  double radius, friction, stiffness, damping;
};
// A touching pair of spheres: the struck bike's first.
struct PairTouch {
  PairBall struck, other;
};
// What the test of one pair of bikes found.
struct BikePairFound {
  Bike* a = nullptr;
  Bike* b = nullptr;
  unsigned a_parts = 0, b_parts = 0;
  std::vector<PairTouch> touches;
};

// The pairs of list (indices a < b, in the order bikes_collide_pairs tries
// them) whose enclosing spheres meet.
void bike_pairs_near(Bike* const* list, int n, std::vector<std::pair<int, int>>* pairs);
// Fills the bike's contact cache for this tick completely, so that the pair
// tests only read it.
void bike_contact_cache_fill(Bike* bike);
// The looking half of bike_collide_pair(a, b, false): reads the bikes, changes
// nothing; safe on any thread once both caches are filled.
void bike_pair_find(Bike* a, Bike* b, BikePairFound* found);
// The acting half: contact joints or forces, the bikes' contact ticks and
// bump timers, exactly as bike_collide_pair does. Pairs in their order.
void bike_pair_apply(const BikePairFound& found);
