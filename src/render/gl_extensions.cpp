// The driver's strings and optional extensions, their entry points looked up
// through the window's GL context, and attaching the renderer to a context.
#include "render/gl_extensions.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <type_traits>

#include "files/texture.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/shaders.h"
#include "render/texture_gl.h"

// Reads the driver's vendor, renderer, version and extension strings, logs them, and decides from
// the extension string which optional features to use. Each feature group's entry points are
// looked up through the window's context only when its extension is named. A group's flag is true
// only when every one of its entry points is found; the lookups still run for the rest, so some
// pointers of a group can be set while its flag is false. render_gl_attach runs detection, builds
// the shaders, records what was found and installs the GL texture backend before marking the
// context present; render_gl_detach undoes this in reverse.
GlStrings gl_strings;

// Taken from the extension name alone, with no entry point looked up; has_fbo additionally needs
// glGenerateMipmapEXT to load, as one of the eleven framebuffer functions.
bool has_generate_mipmap = false;
bool has_fbo = false;
bool has_multitexture = false;
// At least 1; it is read from the driver only when the multitexture functions loaded, and stays 1
// otherwise.
int texture_units = 1;
// Set by detection; shaders_detected and fbo_detected are copies taken in render_gl_attach after
// shaders_build has run.
bool shaders = false;
bool shaders_detected = false;
bool fbo_detected = false;

// Null until detection runs, and cleared again whenever detection finds the group's extension
// absent.
void (*gl_active_texture)(unsigned) = nullptr;
void (*gl_client_active_texture)(unsigned) = nullptr;
void (*gl_multi_tex_coord2f)(unsigned, float, float) = nullptr;
void (*gl_multi_tex_coord3f)(unsigned, float, float, float) = nullptr;
void (*gl_multi_tex_coord4f)(unsigned, float, float, float, float) = nullptr;
void (*gl_multi_tex_coord3fv)(unsigned, const float*) = nullptr;

void (*gl_gen_framebuffers)(int, unsigned*) = nullptr;
void (*gl_delete_framebuffers)(int, const unsigned*) = nullptr;
void (*gl_bind_framebuffer)(unsigned, unsigned) = nullptr;
void (*gl_framebuffer_texture_2d)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
unsigned (*gl_check_framebuffer_status)(unsigned) = nullptr;
void (*gl_gen_renderbuffers)(int, unsigned*) = nullptr;
void (*gl_delete_renderbuffers)(int, const unsigned*) = nullptr;
void (*gl_bind_renderbuffer)(unsigned, unsigned) = nullptr;
void (*gl_renderbuffer_storage)(unsigned, unsigned, int, int) = nullptr;
void (*gl_framebuffer_renderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
void (*gl_generate_mipmap)(unsigned) = nullptr;

unsigned (*gl_create_shader_object)(unsigned) = nullptr;
void (*gl_shader_source)(unsigned, int, const char**, const int*) = nullptr;
void (*gl_compile_shader)(unsigned) = nullptr;
unsigned (*gl_create_program_object)() = nullptr;
void (*gl_attach_object)(unsigned, unsigned) = nullptr;
void (*gl_link_program)(unsigned) = nullptr;
void (*gl_use_program_object)(unsigned) = nullptr;
void (*gl_delete_object)(unsigned) = nullptr;
void (*gl_get_object_parameteriv)(unsigned, unsigned, int*) = nullptr;
void (*gl_get_info_log)(unsigned, int, int*, char*) = nullptr;
int (*gl_get_uniform_location)(unsigned, const char*) = nullptr;
void (*gl_uniform1i)(int, int) = nullptr;
void (*gl_uniform1f)(int, float) = nullptr;
void (*gl_uniform3f)(int, float, float, float) = nullptr;
void (*gl_uniform4f)(int, float, float, float, float) = nullptr;
void (*gl_uniform_matrix3fv)(int, int, unsigned char, const float*) = nullptr;
void (*gl_bind_attrib_location)(unsigned, unsigned, const char*) = nullptr;
void (*gl_vertex_attrib3f)(unsigned, float, float, float) = nullptr;
void (*gl_vertex_attrib_pointer)(unsigned, int, unsigned, unsigned char, int,
                                 const void*) = nullptr;
void (*gl_enable_vertex_attrib_array)(unsigned) = nullptr;
void (*gl_disable_vertex_attrib_array)(unsigned) = nullptr;

namespace {

// The plain-typed pointers above must be exactly the driver's prototypes.
template <typename A, typename B>
constexpr bool same_type = std::is_same_v<A, B>;
// These checks cover some of the pointers; for those, a prototype mismatch fails the build instead
// of going through the reinterpret_cast in proc_load unnoticed.
static_assert(same_type<decltype(gl_active_texture), PFNGLACTIVETEXTUREARBPROC>);
static_assert(same_type<decltype(gl_multi_tex_coord4f), PFNGLMULTITEXCOORD4FARBPROC>);
static_assert(same_type<decltype(gl_multi_tex_coord3fv), PFNGLMULTITEXCOORD3FVARBPROC>);
static_assert(same_type<decltype(gl_framebuffer_texture_2d), PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>);
static_assert(same_type<decltype(gl_check_framebuffer_status), PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>);
static_assert(same_type<decltype(gl_renderbuffer_storage), PFNGLRENDERBUFFERSTORAGEEXTPROC>);
static_assert(same_type<decltype(gl_create_shader_object), PFNGLCREATESHADEROBJECTARBPROC>);
static_assert(same_type<decltype(gl_shader_source), PFNGLSHADERSOURCEARBPROC>);
static_assert(same_type<decltype(gl_get_info_log), PFNGLGETINFOLOGARBPROC>);
static_assert(same_type<decltype(gl_get_uniform_location), PFNGLGETUNIFORMLOCATIONARBPROC>);
static_assert(same_type<decltype(gl_uniform_matrix3fv), PFNGLUNIFORMMATRIX3FVARBPROC>);
static_assert(same_type<decltype(gl_vertex_attrib_pointer), PFNGLVERTEXATTRIBPOINTERARBPROC>);

// Looks one entry point up when its extension is present (else clears it);
// true when it was found.
template <typename F>
bool proc_load(F*& slot, const char* name, bool present) {
  // With the extension absent the driver is not asked at all, so detecting again on a context
  // without it leaves no pointer from an earlier context.
  slot = present ? reinterpret_cast<F*>(gl_proc_address(name)) : nullptr;
  return slot != nullptr;
}

bool multitexture_load(bool present) {
  // Starting from present makes an absent extension report false; &= rather than && keeps every
  // lookup running, so every slot is written even after one fails.
  bool ok = present;
  ok &= proc_load(gl_active_texture, "glActiveTextureARB", present);
  ok &= proc_load(gl_client_active_texture, "glClientActiveTextureARB", present);
  ok &= proc_load(gl_multi_tex_coord2f, "glMultiTexCoord2fARB", present);
  ok &= proc_load(gl_multi_tex_coord3f, "glMultiTexCoord3fARB", present);
  ok &= proc_load(gl_multi_tex_coord4f, "glMultiTexCoord4fARB", present);
  ok &= proc_load(gl_multi_tex_coord3fv, "glMultiTexCoord3fvARB", present);
  return ok;
}

bool framebuffer_load(bool present) {
  bool ok = present;
  ok &= proc_load(gl_gen_framebuffers, "glGenFramebuffersEXT", present);
  ok &= proc_load(gl_delete_framebuffers, "glDeleteFramebuffersEXT", present);
  ok &= proc_load(gl_bind_framebuffer, "glBindFramebufferEXT", present);
  ok &= proc_load(gl_framebuffer_texture_2d, "glFramebufferTexture2DEXT", present);
  ok &= proc_load(gl_check_framebuffer_status, "glCheckFramebufferStatusEXT", present);
  ok &= proc_load(gl_gen_renderbuffers, "glGenRenderbuffersEXT", present);
  ok &= proc_load(gl_delete_renderbuffers, "glDeleteRenderbuffersEXT", present);
  ok &= proc_load(gl_bind_renderbuffer, "glBindRenderbufferEXT", present);
  ok &= proc_load(gl_renderbuffer_storage, "glRenderbufferStorageEXT", present);
  ok &= proc_load(gl_framebuffer_renderbuffer, "glFramebufferRenderbufferEXT", present);
  ok &= proc_load(gl_generate_mipmap, "glGenerateMipmapEXT", present);
  return ok;
}

bool shader_objects_load(bool present) {
  bool ok = present;
  ok &= proc_load(gl_create_shader_object, "glCreateShaderObjectARB", present);
  ok &= proc_load(gl_shader_source, "glShaderSourceARB", present);
  ok &= proc_load(gl_compile_shader, "glCompileShaderARB", present);
  ok &= proc_load(gl_create_program_object, "glCreateProgramObjectARB", present);
  ok &= proc_load(gl_attach_object, "glAttachObjectARB", present);
  ok &= proc_load(gl_link_program, "glLinkProgramARB", present);
  ok &= proc_load(gl_use_program_object, "glUseProgramObjectARB", present);
  ok &= proc_load(gl_delete_object, "glDeleteObjectARB", present);
  ok &= proc_load(gl_get_object_parameteriv, "glGetObjectParameterivARB", present);
  ok &= proc_load(gl_get_info_log, "glGetInfoLogARB", present);
  ok &= proc_load(gl_get_uniform_location, "glGetUniformLocationARB", present);
  ok &= proc_load(gl_uniform1i, "glUniform1iARB", present);
  ok &= proc_load(gl_uniform1f, "glUniform1fARB", present);
  ok &= proc_load(gl_uniform3f, "glUniform3fARB", present);
  ok &= proc_load(gl_uniform4f, "glUniform4fARB", present);
  ok &= proc_load(gl_uniform_matrix3fv, "glUniformMatrix3fvARB", present);
  ok &= proc_load(gl_bind_attrib_location, "glBindAttribLocationARB", present);
  ok &= proc_load(gl_vertex_attrib3f, "glVertexAttrib3fARB", present);
  ok &= proc_load(gl_vertex_attrib_pointer, "glVertexAttribPointerARB", present);
  ok &= proc_load(gl_enable_vertex_attrib_array, "glEnableVertexAttribArrayARB", present);
  ok &= proc_load(gl_disable_vertex_attrib_array, "glDisableVertexAttribArrayARB", present);
  return ok;
}

// A null result from glGetString becomes the text "NULL", because building a std::string from a
// null pointer is undefined.
std::string gl_string(unsigned which) {
  const GLubyte* s = glGetString(which);
  return s ? reinterpret_cast<const char*>(s) : "NULL";
}

}  // namespace

bool gl_extension_present(const char* extensions, const char* name) {
  // A name containing a space could match across two entries of the list, so such names, empty
  // names and null inputs all report absent.
  if (!extensions || !name || !*name || strchr(name, ' ')) return false;
  size_t n = strlen(name);
  // strstr can land inside a longer name. For example, searching for GL_ARB_shader in
  // "GL_ARB_shader_objects GL_ARB_shader" first matches at position 0. There the next character is
  // '_', so ends fails and the search resumes one character on. It then finds the last entry,
  // which follows a space and ends the string.
  for (const char* p = extensions; (p = strstr(p, name)) != nullptr; p++) {
    bool starts = p == extensions || p[-1] == ' ';
    bool ends = p[n] == 0 || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

void gl_extensions_detect(const char* extensions) {
  has_generate_mipmap = gl_extension_present(extensions, "GL_SGIS_generate_mipmap");
  has_fbo = framebuffer_load(gl_extension_present(extensions, "GL_EXT_framebuffer_object"));
  has_multitexture = multitexture_load(gl_extension_present(extensions, "GL_ARB_multitexture"));
  // Both shader extensions must be named; if either is missing, shader_objects_load clears every
  // shader pointer and shaders becomes false.
  bool shader_extensions = gl_extension_present(extensions, "GL_ARB_fragment_shader") &&
                           gl_extension_present(extensions, "GL_ARB_vertex_shader");
  shaders = shader_objects_load(shader_extensions);
  texture_units = 1;
  if (has_multitexture) {
    GLint units = 1;
    // Queried only with multitexture loaded; a zero or negative answer is taken as 1.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    texture_units = units > 0 ? units : 1;
    log_printf("%d texture units\n", texture_units);
  }
}

bool gl_extensions_init() {
  // Without the window's context current nothing is read, gl_strings keeps its earlier values and
  // no flag changes.
  if (!gl_window_current()) return false;
  gl_strings.vendor = gl_string(GL_VENDOR);
  gl_strings.renderer = gl_string(GL_RENDERER);
  gl_strings.version = gl_string(GL_VERSION);
  gl_strings.extensions = gl_string(GL_EXTENSIONS);
  log_printf("GL_VENDOR: %s\n", gl_strings.vendor.c_str());
  log_printf("GL_RENDERER: %s\n", gl_strings.renderer.c_str());
  log_printf("GL_VERSION: %s\n", gl_strings.version.c_str());
  log_printf("GL_EXTENSIONS: %s\n", gl_strings.extensions.c_str());
  // The pointer stays valid throughout detection because gl_strings.extensions is not touched
  // again until the next init.
  gl_extensions_detect(gl_strings.extensions.c_str());
  return true;
}

bool render_gl_attach() {
  // If init fails, nothing else is changed. shaders_build runs only after detection has set the
  // shader pointers and flags, and the context is marked present only after the texture backend is
  // installed.
  if (!gl_extensions_init()) return false;
  shaders_build();
  shaders_detected = shaders;
  fbo_detected = has_fbo;
  texture_backend_set(&texture_gl_backend);
  gl_context_set(true);
  return true;
}

void render_gl_detach() {
  // Shaders and cached textures are released first, while the backend is still installed and the
  // context still marked present; then both are cleared.
  shaders_release();
  texture_cache_clear();
  texture_backend_set(nullptr);
  gl_context_set(false);
}
