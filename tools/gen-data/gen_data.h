// The default data generator's shared helpers: files and .saf archives built
// from named byte strings, and one function per piece of content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file to store: its name relative to the data root and its bytes.
struct ContentFile {
  std::string name;
  std::string bytes;
};

// The bytes of a .saf archive: "<size> <name>\n" per member, "-\n", then the
// members' bytes back to back in the same order.
std::string archive_bytes(const std::vector<ContentFile>& members);
// Writes bytes to folder/name, creating missing directories; false on failure.
bool content_write(const std::string& folder, const std::string& name, const std::string& bytes);

// ---- Generator helpers ----

// A fixed-seed xorshift generator: the same numbers on every machine and run.
struct Rng {
  uint64_t state;
};
uint64_t rng_next(Rng* r);
// Uniform in [0, 1), 24 bits.
float rng_float(Rng* r);
// Uniform in [lo, hi).
float rng_range(Rng* r, float lo, float hi);

// Smooth value noise in -1..1 on a unit lattice; a period > 0 makes it tile
// with that many lattice cells.
float value_noise(float x, float z, uint32_t seed, int period = 0);
// Octaves of value noise, each twice the frequency and half the amplitude; -1..1.
float fractal_noise(float x, float z, uint32_t seed, int octaves, int period = 0);

// 0 below a, 1 above b, a smooth S between.
float smooth_step(float a, float b, float v);

// The bytes compressed as a gzip file (no name, no time stamp).
std::string gzip_bytes(const std::string& bytes);

// An 8-bit picture, rows top first, 1, 3 or 4 channels.
struct GenImage {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};
GenImage image_make(int width, int height, int channels);
uint8_t* image_at(GenImage* image, int x, int y);
// Rounds and clamps to 0..255.
uint8_t channel_byte(float v);
// A PNG file (grey, grey + alpha, RGB or RGBA by channel count).
std::string png_bytes(const GenImage& image);
// A binary PPM (3 channels) or PGM (1 channel).
std::string pnm_bytes(const GenImage& image);

// ---- Content ----

// release.txt: names the data release.
ContentFile release_text();
// The members of zzzz.saf, the archive whose digest identifies the release.
std::vector<ContentFile> release_archive_members();
// The collision shapes of the bike parts at the data root ("generic_frame.shp"
// and the others the bike catalogue names).
bool bike_shapes_write(const std::string& folder);
// Collision shapes and textures of the shared track objects at the data root
// (hay bales, tuff blocks, the tower, the start gate, roost).
bool shared_objects_write(const std::string& folder);
// The tracks: "rabbithill/", "sandridge/" and "bricktown/".
bool venues_write(const std::string& folder);
// The default engine sounds: sound tables under "sounds/" and the class
// definitions ("default450f.braap" and the others) at the data root.
bool sounds_write(const std::string& folder);
// The fonts ("font.png", "numbers.png", "numbers-condensed.png") and the
// title picture "title.ppm" at the data root.
bool fonts_write(const std::string& folder);
// The HUD's pictures "tach.png", "shifter.png" and "pitboard.png".
bool hud_pictures_write(const std::string& folder);
// The points series "tour.series" and "championship.series" at the data root.
bool series_write(const std::string& folder);
// The models of the bikes, wheels, riders and shared track objects with their
// "_lod5" levels, and the bike, wheel, riding-gear and helmet textures.
bool models_write(const std::string& folder);
// Pictures of those models drawn in software, for looking at them without the game.
bool preview_write(const std::string& folder);
