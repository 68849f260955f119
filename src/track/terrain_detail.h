// The ground drawn at full detail near the eye, whatever its error bounds say.
#pragma once

struct Terrain;

// After lod_refine: splits every node down to the samples themselves within
// inner feet of the eye (in plan), and the coarser levels out to outer feet
// plus two of their own node sizes, so that neighbouring levels stay at most
// one apart and the mesh closes. Nothing when inner is 0 or less.
void lod_full_detail(Terrain* t, const float eye[3], float inner, float outer);
