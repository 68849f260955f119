// Drawing models: the lit pass, the shiny (environment) pass, statues, and a
// whole bike with its rider. The modelview matrix holds the camera's full
// world-to-eye transform; models are placed at world positions (feet).
#pragma once

struct Model;
struct RiderPose;
struct Bike;
struct Track;

// The level-of-detail factor k and bias w (feet) the model passes choose levels with.
extern float model_lod_scale, model_lod_bias;
// The "Model Geometric Detail" setting: at 10 or less, far statues are skipped.
extern float model_detail_setting;

// The lit pass: every mesh of the chosen level up to the first shiny one.
// rotation rows are the model's x, y and z axes in the world. With a pose,
// skinned meshes are placed by the pose alone (already in the world).
void model_draw(Model* model, const float eye[3], const float rotation[3][3],
                const float position[3], const RiderPose* pose);
// The environment pass of the chosen level's shiny meshes: additive, coloured
// env_strength × specular, textured with the bound environment map.
void model_draw_shiny(Model* model, const float eye[3], const float rotation[3][3],
                      const float position[3], const RiderPose* pose);

// Every statue with a model and a texture, lit then shiny.
void statues_draw(Track* track, const float eye[3]);

// One bike and its rider through both passes. mode 0: everything; 1: the
// watched rider with the rider hidden (bike parts only, no rider body, head
// or back plate); 2: the watched rider in first person (the first-person
// body instead of the full one, no head and no back plate).
// Below an alpha of 1 the bike is drawn translucent: its nearest surfaces
// only, blended over what is behind it.
void bike_draw(const Bike* bike, const float eye[3], int mode, float alpha = 1);

// The angular-map texture coordinate of a world direction (straight up at the centre).
void env_map_coordinate(const float direction[3], float out[2]);
