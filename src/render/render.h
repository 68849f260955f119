// The renderer: everything that draws with OpenGL. It reads the simulation
// and never feeds back into it. Without a GL context every call that would
// touch GL does nothing, so programs without a window can link it.
#pragma once

#include "render/counters.h"
#include "render/frame.h"
#include "render/model_draw.h"
#include "render/gl_extensions.h"
#include "render/text.h"
