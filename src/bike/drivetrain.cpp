// Engine, clutch and gearbox: the throttle-blended torque curve, the slipping
// clutch as a torsion spring between engine and rear axle, manual and automatic
// shifting, and the brakes with their antilock and anti-stoppie aids.
#include <cmath>

#include "bike/bike.h"

namespace {

constexpr double step_length = 1.0 / 128;  // seconds, one game tick
constexpr int top_gear = gear_count - 1;
constexpr int auto_shift_interval = 32;        // ticks between automatic shift decisions
constexpr float clutch_growth = 4;             // engagement per second when letting the lever out
constexpr double auto_clutch_span = 2000;      // rpm over which the automatic clutch engages
constexpr double driveline_damping_max = 500;  // ft·lbf
constexpr double driveline_force_max = 1e6;    // ft·lbf
constexpr double slide_limit = 2;              // ft/s a wheel may slide before antilock acts

// x clamped to [lo, hi]; NaN gives lo.
double clamp_to(double x, double lo, double hi) {
  return x >= lo ? (x <= hi ? x : hi) : lo;
}

// Angle brought into [−π, π] by whole turns.
double angle_wrap(double a) {
  // A runaway value would take forever to wind back one turn at a time.
  if (!(std::fabs(a) <= 64 * M_PI)) a = std::remainder(a, 2 * M_PI);
  while (a > M_PI) a -= 2 * M_PI;
  while (a < -M_PI) a += 2 * M_PI;
  return a;
}

bool wheel_grounded(const WheelContact& w) {
  return w.depth > 0;
}

double wheel_slide_speed(const WheelContact& w) {
  const float* v = w.point_velocity;
  return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

// The highest existing gear at or below g (first gear always counts).
int gear_existing(const Bike* bike, int g) {
  g = static_cast<int>(clamp_to(g, 0, top_gear));
  while (g > 0 && !(bike->info.gear_ratio[g] > 0)) g--;
  return g;
}

// Engine turns per rear-wheel turn in the current gear.
double drive_reduction(const Bike* bike) {
  return double(bike->info.primary_ratio) * bike->info.gear_ratio[bike->gear] * bike->final_drive;
}

// Automatic shifting: the engine speed the rear wheel implies picks the gear,
// but only with the rear suspension loaded and the wheel not spinning or skidding.
void auto_shift_step(Bike* bike, double reduction) {
  if (!(bike->aids & aid_auto_shift) || bike_tick % auto_shift_interval != 0) return;
  if (!(dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]) < -0.01)) return;
  const WheelContact& rear = bike->wheels[1];
  if (wheel_grounded(rear) && wheel_slide_speed(rear) > slide_limit) return;
  double wheel_rpm =
      dJointGetHingeAngleRate(bike->joints[joint_rear_axle]) * reduction * rpm_per_rad_s;
  int g = bike->gear;
  if (wheel_rpm < bike->info.shift_down_rpm)
    g = g - 1;
  else if (wheel_rpm > bike->info.shift_up_rpm)
    g = g + 1;
  bike->gear = gear_existing(bike, g);
}

// Braking torque B on an axle's hinge motor (it holds the wheel's rate at 0).
void brake_apply(dJointID axle, double torque) {
  dJointSetHingeParam(axle, dParamVel, 0);
  dJointSetHingeParam(axle, dParamFMax, torque);
}

}  // namespace

void set_throttle(Bike* bike, float x) {
  bike->throttle = crashed(bike) ? 0 : static_cast<float>(clamp_to(x, 0, 1));
}

void set_front_brake(Bike* bike, float x) {
  bike->front_brake = static_cast<float>(clamp_to(x, 0, 1));
}

void set_rear_brake(Bike* bike, float x) {
  bike->rear_brake = static_cast<float>(clamp_to(x, 0, 1));
}

void set_clutch(Bike* bike, float lever) {
  // Fully disengaged from 7/8 of the lever's pull; letting out engages gradually.
  float target = static_cast<float>(clamp_to(1 - lever * 8.0 / 7, 0, 1));
  if (target > bike->clutch)
    bike->clutch = static_cast<float>(clamp_to(bike->clutch + clutch_growth * step_length, 0, 1));
  else
    bike->clutch = target;
}

void shift(Bike* bike, int direction) {
  if (crashed(bike) || direction == bike->last_shift_input || direction < -1 || direction > 1)
    return;
  bike->last_shift_input = direction;
  if (direction != 0) bike->gear = gear_existing(bike, bike->gear + direction);
}

float engine_torque(const Bike* bike) {
  const BikeInfo& info = bike->info;
  const double x = clamp_to(engine_rpm(bike) / 500, 0, torque_points - 1);
  const int i = static_cast<int>(x);
  const double f = x - i;
  const int j = i + 1 < torque_points ? i + 1 : torque_points - 1;
  const double closed = info.closed_torque[i] + f * (info.closed_torque[j] - info.closed_torque[i]);
  const double open = info.open_torque[i] + f * (info.open_torque[j] - info.open_torque[i]);
  double torque = closed + (open - closed) * bike->throttle;

  // Wheelie cut: no drive while the front wheel is up and still rising.
  if ((bike->aids & aid_wheelie_cut) && !wheel_grounded(bike->wheels[0]) &&
      wheel_grounded(bike->wheels[1]) && torque > 0) {
    const dReal* w = dBodyGetAngularVel(bike->bodies[body_frame]);
    dVector3 local;
    dBodyVectorFromWorld(bike->bodies[body_frame], w[0], w[1], w[2], local);
    if (local[0] > -1.0 / 32) torque = 0;
  }
  return static_cast<float>(torque);
}

void drivetrain_step(Bike* bike) {
  const BikeInfo& info = bike->info;
  dJointID rear_axle = bike->joints[joint_rear_axle];

  auto_shift_step(bike, drive_reduction(bike));
  const double reduction = drive_reduction(bike);
  const double torque = engine_torque(bike);

  // The driveline spring between the engine side and the rear axle.
  const double axle_angle = dJointGetHingeAngle(rear_axle);
  const double axle_rate = dJointGetHingeAngleRate(rear_axle);
  double twist = bike->driveline_angle - axle_angle;
  if (twist > M_PI)
    twist -= 2 * M_PI;
  else if (twist < -M_PI)
    twist += 2 * M_PI;

  // The automatic clutch engages over 2000 rpm above its speed.
  const double rpm = engine_rpm(bike);
  double engagement = bike->clutch;
  if (rpm <= bike->auto_clutch_rpm + auto_clutch_span)
    engagement =
        std::fmin(clamp_to((rpm - bike->auto_clutch_rpm) / auto_clutch_span, 0, 1), bike->clutch);

  const double damping =
      clamp_to((bike->engine_speed - axle_rate * reduction) * info.driveline_damping,
               -driveline_damping_max, driveline_damping_max);
  double force = damping + info.driveline_stiffness * twist;
  // The automatic clutch never takes away engine braking.
  if (force < 0) engagement = bike->clutch;
  force = clamp_to(force, -driveline_force_max, driveline_force_max);

  // The clutch slips once the spring winds past what the engagement holds.
  const double slip_angle = engagement * M_PI / 4;
  if (twist > slip_angle)
    bike->driveline_angle = static_cast<float>(axle_angle + slip_angle);
  else if (twist < -slip_angle)
    bike->driveline_angle = static_cast<float>(axle_angle - slip_angle);

  // Torque on the rear wheel, and its reaction on the frame (lifting the front).
  const double transmitted = force * engagement * engagement;
  dBodyAddRelTorque(bike->bodies[body_rear_wheel], -transmitted, 0, 0);
  dBodyAddRelTorque(bike->bodies[body_frame], transmitted, 0, 0);

  bike->engine_speed = static_cast<float>(
      bike->engine_speed + step_length * (torque - transmitted / reduction) / bike->engine_inertia);
  bike->driveline_angle = static_cast<float>(
      angle_wrap(bike->driveline_angle + step_length * bike->engine_speed / reduction));

  // Brakes: antilock lets a sliding wheel go, the stoppie release lets the
  // front go while the rear is in the air.
  const WheelContact& front = bike->wheels[0];
  const WheelContact& rear = bike->wheels[1];
  double front_torque = bike->front_brake_torque * bike->front_brake;
  if ((bike->aids & aid_front_antilock) && wheel_grounded(front) &&
      wheel_slide_speed(front) > slide_limit)
    front_torque = 0;
  if ((bike->aids & aid_stoppie_release) && wheel_grounded(front) && !wheel_grounded(rear))
    front_torque = 0;
  brake_apply(bike->joints[joint_front_axle], front_torque);
  double rear_torque = bike->rear_brake_torque * bike->rear_brake;
  if ((bike->aids & aid_rear_antilock) && wheel_grounded(rear) &&
      wheel_slide_speed(rear) > slide_limit)
    rear_torque = 0;
  brake_apply(rear_axle, rear_torque);
}

float engine_rpm(const Bike* bike) {
  return static_cast<float>(bike->engine_speed * rpm_per_rad_s);
}

int current_gear(const Bike* bike) {
  return bike->gear;
}
