// What the GL driver offers: its strings, the optional extensions with their
// entry points, and attaching the renderer to a new context. The entry
// points use plain C types (GLenum = unsigned, GLint = int, GLhandleARB =
// unsigned) so this header needs no GL header; each is null when missing.
#pragma once

#include <string>

// ---- Driver strings, "NULL" when the driver returns none ----

struct GlStrings {
  std::string vendor = "NULL", renderer = "NULL", version = "NULL", extensions = "NULL";
};
extern GlStrings gl_strings;

// ---- Capabilities in use (the start-up may switch shaders and FBOs off) ----

extern bool has_generate_mipmap;  // "GL_SGIS_generate_mipmap"
extern bool has_fbo;              // "GL_EXT_framebuffer_object" with its entry points
extern bool has_multitexture;     // "GL_ARB_multitexture" with its entry points
extern int texture_units;         // the driver's texture units with multitexturing, else 1
extern bool shaders;              // the shader extensions, entry points and all five programs
// What the driver itself offered, before any setting switched a path off.
extern bool shaders_detected, fbo_detected;

// True when the space-separated list holds name as a whole word. A name
// containing a space never matches.
bool gl_extension_present(const char* extensions, const char* name);

// Reads the GL strings, tests the extensions and loads their entry points;
// logs the texture units when multitexturing is present. False without a context.
bool gl_extensions_init();
// The extension tests and entry-point loading for a given extension string
// (gl_extensions_init passes the driver's). Sets the flags above; `shaders`
// only says the shader entry points are there until shaders_build runs.
void gl_extensions_detect(const char* extensions);

// Reads the driver, builds the shader programs, installs the GL texture
// backend and marks the context as existing. False without a context.
bool render_gl_attach();
// Releases the programs and every texture, removes the backend and marks
// the context as gone. Call before the window closes.
void render_gl_detach();

// ---- Entry points: GL_ARB_multitexture ----

extern void (*gl_active_texture)(unsigned texture);
extern void (*gl_client_active_texture)(unsigned texture);
extern void (*gl_multi_tex_coord2f)(unsigned target, float s, float t);
extern void (*gl_multi_tex_coord3f)(unsigned target, float s, float t, float r);
extern void (*gl_multi_tex_coord4f)(unsigned target, float s, float t, float r, float q);
extern void (*gl_multi_tex_coord3fv)(unsigned target, const float* v);

// ---- Entry points: GL_EXT_framebuffer_object ----

extern void (*gl_gen_framebuffers)(int n, unsigned* framebuffers);
extern void (*gl_delete_framebuffers)(int n, const unsigned* framebuffers);
extern void (*gl_bind_framebuffer)(unsigned target, unsigned framebuffer);
extern void (*gl_framebuffer_texture_2d)(unsigned target, unsigned attachment, unsigned textarget,
                                         unsigned texture, int level);
extern unsigned (*gl_check_framebuffer_status)(unsigned target);
extern void (*gl_gen_renderbuffers)(int n, unsigned* renderbuffers);
extern void (*gl_delete_renderbuffers)(int n, const unsigned* renderbuffers);
extern void (*gl_bind_renderbuffer)(unsigned target, unsigned renderbuffer);
extern void (*gl_renderbuffer_storage)(unsigned target, unsigned format, int width, int height);
extern void (*gl_framebuffer_renderbuffer)(unsigned target, unsigned attachment,
                                           unsigned renderbuffer_target, unsigned renderbuffer);
extern void (*gl_generate_mipmap)(unsigned target);

// ---- Entry points: GL_ARB_shader_objects, vertex and fragment shaders ----

extern unsigned (*gl_create_shader_object)(unsigned type);
extern void (*gl_shader_source)(unsigned shader, int count, const char** strings,
                                const int* lengths);
extern void (*gl_compile_shader)(unsigned shader);
extern unsigned (*gl_create_program_object)();
extern void (*gl_attach_object)(unsigned program, unsigned shader);
extern void (*gl_link_program)(unsigned program);
extern void (*gl_use_program_object)(unsigned program);
extern void (*gl_delete_object)(unsigned object);
extern void (*gl_get_object_parameteriv)(unsigned object, unsigned name, int* value);
extern void (*gl_get_info_log)(unsigned object, int max_length, int* length, char* log);
extern int (*gl_get_uniform_location)(unsigned program, const char* name);
extern void (*gl_uniform1i)(int location, int v);
extern void (*gl_uniform1f)(int location, float v);
extern void (*gl_uniform3f)(int location, float x, float y, float z);
extern void (*gl_uniform4f)(int location, float x, float y, float z, float w);
extern void (*gl_uniform_matrix3fv)(int location, int count, unsigned char transpose,
                                    const float* m);
extern void (*gl_bind_attrib_location)(unsigned program, unsigned index, const char* name);
extern void (*gl_vertex_attrib3f)(unsigned index, float x, float y, float z);
extern void (*gl_vertex_attrib_pointer)(unsigned index, int size, unsigned type,
                                        unsigned char normalized, int stride, const void* data);
extern void (*gl_enable_vertex_attrib_array)(unsigned index);
extern void (*gl_disable_vertex_attrib_array)(unsigned index);
