// The physics world shared by every bike, and its per-step contact group.
#include "bike/bike.h"
#include "bike/step_work.h"

// Tick counters and the track pointer, shared by every bike and defined here at file scope.
int64_t bike_tick = 0;
int64_t bike_start_tick = 0;
const Track* bike_track = nullptr;
// A default-constructed std::mt19937 starts from the library's default seed, so it yields the same
// sequence each run until something seeds it.
std::mt19937 game_rng;

namespace {

// Each dWorldStep advances the world by exactly one game tick, so 128 steps make one second of
// play.
constexpr double step_length = 1.0 / 128;  // seconds, one game tick
dWorldID world = nullptr;
// The one group that holds every joint made for a single step, motors as well as contacts;
// physics_step empties it after each step.
dJointGroupID contacts = nullptr;
// The threads the world step runs on (none: the calling thread alone), kept
// here so that a world made later gets them too.
const dThreadingFunctionsInfo* step_functions = nullptr;
dThreadingImplementationID step_impl = nullptr;

// Needs a live world, so both callers check world first. A null table hands the step back to the
// calling thread alone.
void step_threads_apply() {
  dWorldSetStepThreadingImplementation(world, step_functions, step_impl);
  // With a table of ours, islands go to as many threads as it has.
  dWorldSetStepIslandsProcessingMaxThreadCount(world,
                                               step_impl ? dWORLDSTEP_THREADCOUNT_UNLIMITED : 1);
}

}  // namespace

void physics_world_create() {
  // A second create call while a world exists does nothing, so dInitODE2 runs once per world.
  if (world) return;
  dInitODE2(0);
  world = dWorldCreate();
  // The gravity of 32 units/s² along −y matches the feet-based units used elsewhere.
  dWorldSetGravity(world, 0, -32, 0);
  contacts = dJointGroupCreate(0);
  // Threads chosen before the world existed are applied here.
  if (step_impl) step_threads_apply();
}

void physics_world_destroy() {
  if (!world) return;
  // The group is destroyed before the world it was created in. Nulling both pointers afterwards
  // lets physics_world_create build a fresh world.
  dJointGroupDestroy(contacts);
  dWorldDestroy(world);
  dCloseODE();
  contacts = nullptr;
  world = nullptr;
}

dWorldID physics_world() {
  return world;
}

dJointGroupID physics_contacts() {
  return contacts;
}

void physics_step_threads(const dThreadingFunctionsInfo* functions,
                          dThreadingImplementationID impl) {
  // The same pair again is a no-op. Without a world the pair is only stored, and create applies
  // it.
  if (functions == step_functions && impl == step_impl) return;
  step_functions = functions;
  step_impl = impl;
  if (world) step_threads_apply();
}

void physics_step() {
  dWorldStep(world, step_length);
  // Emptying right after the step means each contact or motor acts for exactly one step; the next
  // tick must make its joints again before stepping.
  dJointGroupEmpty(contacts);
}

// Each thread has its own pointer, so workers can keep separate lists while the main thread, left
// at nullptr, creates joints directly.
thread_local StepJointList* step_joints_kept = nullptr;

namespace {

void contact_joint_make(const StepJoint& j) {
  dJointID id = dJointCreateContact(world, contacts, &j.contact);
  // A null b attaches the contact to the static world.
  dJointAttach(id, j.a, j.b);
  if (j.feedback) dJointSetFeedback(id, j.feedback);
}

void motor_joint_make(const StepJoint& j) {
  dJointID id = dJointCreateAMotor(world, contacts);
  // With no second body the motor works against the static world. Axis mode 0 below reads the axis
  // in world coordinates.
  dJointAttach(id, j.a, nullptr);
  dJointSetAMotorMode(id, dAMotorUser);
  dJointSetAMotorNumAxes(id, 1);
  dJointSetAMotorAxis(id, 0, 0, j.axis[0], j.axis[1], j.axis[2]);
  dJointSetAMotorParam(id, dParamVel, j.vel);
  dJointSetAMotorParam(id, dParamFMax, j.fmax);
}

}  // namespace

void step_contact_make(const dContact& contact, dBodyID a, dBodyID b, dJointFeedback* feedback) {
  // Value-initialising zeroes the fields that the other joint kind would use, so a kept entry
  // never holds garbage.
  StepJoint j{};
  j.motor = false;
  j.contact = contact;
  j.a = a;
  j.b = b;
  j.feedback = feedback;
  if (step_joints_kept) {
    step_joints_kept->push_back(j);
  } else {
    contact_joint_make(j);
  }
}

void step_motor_make(dBodyID body, const double axis[3], double vel, double fmax) {
  StepJoint j{};
  j.motor = true;
  j.a = body;
  for (int k = 0; k < 3; k++) j.axis[k] = axis[k];
  j.vel = vel;
  j.fmax = fmax;
  if (step_joints_kept) {
    step_joints_kept->push_back(j);
  } else {
    motor_joint_make(j);
  }
}

// List order becomes the world's joint order. clear keeps the capacity for the next tick.
void step_joints_make(StepJointList* list) {
  for (const StepJoint& j : *list) {
    if (j.motor) {
      motor_joint_make(j);
    } else {
      contact_joint_make(j);
    }
  }
  list->clear();
}
