// The GLSL programs for per-pixel lighting and environment mapping of models,
// in fixed slots; slot 0 is fixed-function drawing.
#pragma once

enum ProgramSlot {
  program_fixed = 0,
  program_lit = 1,
  program_env = 2,
  program_norm_lit = 3,
  program_norm_env = 4,
  program_norm_spec_lit = 5,
};
constexpr int program_count = 5;  // slots 1..5

// Compiles and links the five programs when the shader entry points exist.
// On any failure everything built is deleted and `shaders` goes off. Returns `shaders`.
bool shaders_build();
// Switches to a slot's program unless it is current; each switch counts as a
// shader change. With shaders off every slot means fixed function.
void use_program(int slot);
// The slot in use.
int program_current();
// The GL handle of slot 1..5, or 0.
unsigned program_handle(int slot);
// The name of slot 1..5 ("lit", "env", "norm_lit", "norm_env", "norm_spec_lit"), or "".
const char* program_name(int slot);
// Sets "envmat" of both environment programs: the eye-to-world rotation, 3 × 3
// column-major (camera_env_matrix), so reflections are looked up in world
// directions as the fixed-function path looks them up. Once per frame.
void set_env_matrix(const float rotation[9]);
// Deletes every shader and program object; shaders go off.
void shaders_release();
