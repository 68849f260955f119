// The five GLSL programs: one vertex and one fragment source, specialised per
// program by defines; building, switching and releasing them.
#include "render/shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/counters.h"
#include "render/gl_extensions.h"

namespace {

// Eye space throughout. Light 0 is the sun; a directional light (w = 0)
// gives its direction, a positional one the vector towards it.
const char* const vertex_source = R"(
varying vec3 normal;
varying vec3 position;
varying vec3 light_dir;
#ifdef NORMAL_MAP
varying vec3 tangent;
#endif
#ifdef ENV
varying vec4 colour;
#endif
void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
#ifdef KEEP_W
  position = eye.xyz;
#else
  position = eye.xyz / eye.w;
#endif
  normal = gl_NormalMatrix * gl_Normal;
  vec4 light = gl_LightSource[0].position;
  light_dir = light.w == 0.0 ? light.xyz : light.xyz - position;
#ifdef NORMAL_MAP
  // The tangent arrives in texture coordinate set 1.
  tangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
#endif
#ifdef ENV
  colour = gl_Color;
#endif
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
)";

// In the ENV branch, the constant 0.159... is 1/(2π), so the angle from straight up maps to a
// radius from 0 to 0.5 around the texture's centre. For example, a reflection straight down gives
// acos(-1) = π, then π/(2π) = 0.5, which lands on the rim. In the SPEC_MAP branch, a specular
// alpha of 0 gives an exponent of 0.125, while an alpha of 1 gives 128.125; that is not below
// 127.875, so the material's own shininess is kept.
const char* const fragment_source = R"(
uniform sampler2D tex;
varying vec3 normal;
varying vec3 position;
varying vec3 light_dir;
#ifdef NORMAL_MAP
uniform sampler2D nmap;
varying vec3 tangent;
#endif
#ifdef SPEC_MAP
uniform sampler2D smap;
#endif
#ifdef ENV
uniform mat3 envmat;
varying vec4 colour;
#endif

// Exponential fog, e^(-density * distance).
vec3 fog_apply(vec3 c) {
  float z = gl_FragCoord.z / gl_FragCoord.w;
  float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
  return mix(gl_Fog.color.rgb, c, f);
}

vec3 surface_normal() {
  vec3 n = normalize(normal);
#ifdef NORMAL_MAP
  // The map's normal is in the (tangent, bitangent, normal) frame.
  vec3 t = normalize(tangent - n * dot(n, tangent));
  vec3 b = cross(n, t);
  vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;
  n = normalize(m.x * t + m.y * b + m.z * n);
#endif
  return n;
}

void main() {
  vec3 n = surface_normal();
#ifdef ENV
  // An angular map with straight up at its centre and straight down at its rim.
  vec3 v = normalize(envmat * reflect(normalize(position), n));
  float len = length(v.xz);
  vec2 dir = len > 0.0 ? v.xz / len : vec2(0.0);
  vec2 st = dir * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535 + 0.5;
  vec4 c = texture2D(tex, st) * colour;
  gl_FragColor = vec4(fog_apply(c.rgb), c.a);
#else
  vec3 specular = gl_FrontMaterial.specular.rgb;
  float shininess = gl_FrontMaterial.shininess;
#ifdef SPEC_MAP
  vec4 s = texture2D(smap, gl_TexCoord[0].st);
  specular = s.rgb;
  float exponent = s.a * 128.0 + 0.125;
  if (exponent < 127.875) shininess = exponent;
#endif
  vec3 l = normalize(light_dir);
  float nl = dot(n, l);
  vec4 texel = texture2D(tex, gl_TexCoord[0].st);
  vec3 lit = (gl_FrontMaterial.ambient.rgb *
                  (gl_LightSource[0].ambient.rgb + gl_LightModel.ambient.rgb) +
              gl_FrontMaterial.diffuse.rgb * gl_LightSource[0].diffuse.rgb * max(nl, 0.0)) *
             texel.rgb;
  float r = nl < 0.0 ? 0.0 : max(dot(reflect(normalize(position), n), l), 0.0);
  float highlight = r > 0.0 ? pow(r, shininess) : 0.0;
  lit += specular * gl_LightSource[0].specular.rgb * highlight;
  gl_FragColor = vec4(fog_apply(lit), gl_FrontMaterial.diffuse.a * texel.a);
#endif
}
)";

// A program kind's defines are placed ahead of both shader sources. Its flags tell program_build
// which sampler uniforms to set and whether to look up envmat.
struct ProgramKind {
  const char* name;
  const char* defines;
  bool normal_map, spec_map, env;
};

// The entry for a slot is kinds[slot - 1], so this order must follow ProgramSlot. KEEP_W leaves
// the eye position undivided for the normal-mapped environment program.
const ProgramKind kinds[program_count] = {
    {"lit", "", false, false, false},
    {"env", "#define ENV\n", false, false, true},
    {"norm_lit", "#define NORMAL_MAP\n", true, false, false},
    {"norm_env", "#define NORMAL_MAP\n#define ENV\n#define KEEP_W\n", true, false, true},
    {"norm_spec_lit", "#define NORMAL_MAP\n#define SPEC_MAP\n", true, true, false},
};

// Handles of 0 mean not built; objects_delete deletes only the nonzero ones.
struct Program {
  unsigned vertex = 0, fragment = 0, program = 0;
  int envmat = -1;  // uniform location, -1 when none
};

// programs[0] stays all zero, so binding slot 0 binds program 0, which is fixed function.
// current_slot is the slot use_program last bound.
Program programs[program_count + 1];  // index 0 unused: fixed function
int current_slot = 0;

// Logs an object's info log, when it has one, under a title.
void info_log_write(unsigned object, const char* title, const char* name) {
  int length = 0;
  gl_get_object_parameteriv(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // The reported length counts the terminating null, so a length of 0 or 1 means the log is empty.
  if (length <= 1) return;
  // The buffer is one byte longer and zero-filled, so the text ends in a null whatever the driver
  // writes.
  std::vector<char> text(static_cast<size_t>(length) + 1, 0);
  gl_get_info_log(object, length, nullptr, text.data());
  if (text[0]) log_printf("%s for %s:\n%s\n", title, name, text.data());
}

unsigned shader_compile(unsigned type, const ProgramKind& kind, const char* source,
                        const char* title) {
  unsigned shader = gl_create_shader_object(type);
  if (!shader) return 0;
  // The defines come first, so every #ifdef in the source sees them. The "lit" kind adds nothing.
  const char* parts[2] = {kind.defines, source};
  gl_shader_source(shader, 2, parts, nullptr);
  gl_compile_shader(shader);
  info_log_write(shader, title, kind.name);
  int ok = 0;
  gl_get_object_parameteriv(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
  // A shader that fails to compile is deleted here, and the 0 it returns stops program_build.
  if (!ok) {
    gl_delete_object(shader);
    return 0;
  }
  return shader;
}

bool program_build(const ProgramKind& kind, Program* p) {
  p->vertex = shader_compile(GL_VERTEX_SHADER_ARB, kind, vertex_source, "vertex shader status");
  // On any early false, the objects already made stay in p; shaders_build then deletes them
  // through shaders_release.
  if (!p->vertex) return false;
  p->fragment =
      shader_compile(GL_FRAGMENT_SHADER_ARB, kind, fragment_source, "fragment shader status");
  if (!p->fragment) return false;
  p->program = gl_create_program_object();
  if (!p->program) return false;
  gl_attach_object(p->program, p->vertex);
  gl_attach_object(p->program, p->fragment);
  gl_link_program(p->program);
  info_log_write(p->program, "link status", kind.name);
  int ok = 0;
  gl_get_object_parameteriv(p->program, GL_OBJECT_LINK_STATUS_ARB, &ok);
  if (!ok) return false;
  // Samplers: the colour texture on unit 0, the normal map on 1, the specular map on 2.
  gl_use_program_object(p->program);
  gl_uniform1i(gl_get_uniform_location(p->program, "tex"), 0);
  if (kind.normal_map) gl_uniform1i(gl_get_uniform_location(p->program, "nmap"), 1);
  if (kind.spec_map) gl_uniform1i(gl_get_uniform_location(p->program, "smap"), 2);
  gl_use_program_object(0);
  // A location of -1 marks a program that set_env_matrix skips.
  p->envmat = kind.env ? gl_get_uniform_location(p->program, "envmat") : -1;
  return true;
}

// Deletes every shader and program object built so far.
void objects_delete() {
  // The entry points are tested before they are called, so deletion still works when they are
  // absent.
  if (current_slot != 0 && gl_use_program_object) gl_use_program_object(0);
  current_slot = 0;
  for (Program& p : programs) {
    for (unsigned object : {p.program, p.vertex, p.fragment}) {
      if (object && gl_delete_object) gl_delete_object(object);
    }
    // Resets the handles to 0 and envmat to -1.
    p = Program{};
  }
}

}  // namespace

bool shaders_build() {
  // Any earlier build is deleted first, so calling this twice does not leave the first build's
  // objects behind.
  objects_delete();
  // With shaders off, nothing is built and false is returned.
  if (!shaders) return false;
  for (int slot = 1; slot <= program_count; slot++) {
    if (!program_build(kinds[slot - 1], &programs[slot])) {
      // A single failure removes all programs, so either all five exist or none do.
      shaders_release();
      return false;
    }
  }
  return true;
}

void shaders_release() {
  objects_delete();
  // From here on, use_program treats every slot as slot 0.
  shaders = false;
}

void use_program(int slot) {
  // For example, use_program(7), or any slot while shaders are off, binds fixed function.
  if (!shaders || slot < 0 || slot > program_count) slot = 0;
  // Only real switches reach GL and the shader change counter.
  if (slot == current_slot) return;
  gl_use_program_object(programs[slot].program);
  current_slot = slot;
  frame_counter_add(&frame_counters.shader_changes);
}

int program_current() {
  return current_slot;
}

unsigned program_handle(int slot) {
  // Slot 0 and out-of-range slots give 0.
  return slot >= 1 && slot <= program_count ? programs[slot].program : 0;
}

const char* program_name(int slot) {
  return slot >= 1 && slot <= program_count ? kinds[slot - 1].name : "";
}

void set_env_matrix(const float rotation[9]) {
  if (!shaders) return;
  // A uniform is set on the bound program, so each environment program is bound in turn. A program
  // whose envmat location is -1 is skipped.
  for (int slot : {program_env, program_norm_env}) {
    const Program& p = programs[slot];
    if (p.envmat < 0) continue;
    gl_use_program_object(p.program);
    gl_uniform_matrix3fv(p.envmat, 1, GL_FALSE, rotation);
  }
  // Back to whatever was in use; not a change of program for the statistics.
  gl_use_program_object(programs[current_slot].program);
}
