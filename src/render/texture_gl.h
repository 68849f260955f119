// The texture layer's GL side: creating, refilling and deleting textures with
// the driver, installed by render_gl_attach.
#pragma once

#include "files/texture.h"

extern const TextureBackend texture_gl_backend;
