// The textures races load: the player's chosen gear, helmet, wheels and bike
// graphics are the ones the bike draws with; a race started again on the same
// track holds no more texture memory than the first; a track change keeps
// the bike textures it still uses instead of reading them again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bike/bike_files.h"
#include "core/race_fixture.h"
#include "files/image.h"
#include "files/settings.h"
#include "files/texture.h"

namespace {

// Stands in for the GPU: each handle that has been created and not yet deleted. The tests compare
// its size and its byte total across races.
std::map<TextureHandle, size_t> live;  // texture -> bytes of its chain
// Handles start at 1, so 0 stays free to mean "no texture", which the ASSERT_NE(..., 0u) checks
// depend on.
TextureHandle next_handle = 1;
int created = 0;

// On create, records the handle's mip chain size and hands out a fresh handle. Update does
// nothing. Delete fails the test when the handle is not live.
const TextureBackend counting_backend = {
    [](const uint8_t*, int w, int h, int channels, bool, bool) {
      live[next_handle] = image_chain_size(w, h, channels);
      created++;
      return next_handle++;
    },
    [](TextureHandle, const uint8_t*, int, int, int) {},
    [](TextureHandle t) { EXPECT_EQ(live.erase(t), 1u) << "texture " << t << " deleted twice"; },
};

// Sums the bytes of every live handle.
size_t live_bytes() {
  size_t n = 0;
  for (const auto& [t, bytes] : live) n += bytes;
  return n;
}

// Routes every texture load through the counting backend with a GL context set, so creations and
// deletions can be counted.
class RaceTextures : public RaceFixture {
 protected:
  // The menu's variant lists, as start-up builds them.
  TextureVariants gear, helmet, wheels;

  void SetUp() override {
    RaceFixture::SetUp();
    live.clear();
    created = 0;
    texture_backend_set(&counting_backend);
    gl_context_set(true);
    // Clearing the cache makes each test start with no cached textures, so its first race creates
    // every texture it draws with.
    texture_cache_clear();
    gear = list_texture_variants(gear_variant_prefix);
    helmet = list_texture_variants(helmet_variant_prefix);
    wheels = list_texture_variants(wheel_variant_prefix);
    settings_set_rider_textures(pointers(gear).data(), static_cast<int>(gear.choices.size()));
    settings_set_head_textures(pointers(helmet).data(), static_cast<int>(helmet.choices.size()));
    settings_set_wheel_textures(pointers(wheels).data(), static_cast<int>(wheels.choices.size()));
    settings_bike_names_set();
    // Rebuilds the static list on each call; the returned NameList points into names and is valid
    // only until the next call.
    settings_set_bike_graphics_lister([](const char* bike) {
      static TextureVariants v;
      static std::vector<const char*> names;
      v = list_texture_variants(bike_graphics_prefix(bike_info_find(bike)).c_str());
      names.clear();
      for (const std::string& c : v.choices) names.push_back(c.c_str());
      return NameList{names.data(), static_cast<int>(names.size())};
    });
  }
  void TearDown() override {
    // The next suite's race starts without these textures.
    for (Bike*& b : bikes) {
      bike_destroy(b);
      b = nullptr;
    }
    track_free(&track);
    track.dir.clear();
    texture_cache_clear();
    texture_backend_set(nullptr);
    gl_context_set(false);
    // The lists as the other tests find them: no bike names (the player
    // rides the substitute bike) and the default looks only.
    settings_set_bike_graphics_lister(nullptr);
    settings_set_bike_names(nullptr, 0);
    const char* const just_default[] = {"default"};
    settings_set_rider_textures(just_default, 1);
    settings_set_head_textures(just_default, 1);
    settings_set_wheel_textures(just_default, 1);
    RaceFixture::TearDown();
  }

  // Returns a copy of the pointers, which point into v's strings, so v (the gear, helmet and
  // wheels fields) must outlive the settings' use of them.
  static std::vector<const char*> pointers(const TextureVariants& v) {
    static std::vector<std::vector<const char*>> all;
    all.emplace_back();
    for (const std::string& c : v.choices) all.back().push_back(c.c_str());
    return all.back();
  }

  // Puts the player in slot 0 and robots in slots 1 to robots, for a one-lap race seeded from tick
  // 0.
  Bike* race(int robots) {
    int lineup[max_riders] = {};
    lineup[0] = lineup_human;
    for (int i = 1; i <= robots; i++) lineup[i] = lineup_robot;
    tick_count = 0;
    return load_race(lineup, false, false, 0, 1, 0);
  }
};

// Selects the last choice whose text matches, and fails when no choice matches, because the index
// is then left unchanged.
void choose(ChoiceSetting* c, const std::string& text) {
  for (int i = 0; i < c->count; i++)
    if (c->choices[i] == text) c->index = i;
  ASSERT_EQ(choice_setting_text(c), text);
}

TEST_F(RaceTextures, TheChosenVariantsAreTheTexturesTheBikeDrawsWith) {
  ASSERT_GT(gear.choices.size(), 1u);
  ASSERT_GT(helmet.choices.size(), 1u);
  ASSERT_GT(wheels.choices.size(), 1u);
  // A bike that has a graphics variant.
  int with_variant = -1;
  // Stops at the first bike whose graphics list has more than one entry.
  for (int i = 0; i < setting_bike.count && with_variant < 0; i++) {
    setting_bike.index = i;
    bike_texture_list_rebuild();
    if (setting_bike_texture.count > 1) with_variant = i;
  }
  ASSERT_GE(with_variant, 0) << "no bike with a graphics variant in the game data";
  // Choice 1 is the first entry past the list's first one. Its texture name is names[1] of the
  // same prefix's variant list.
  std::string graphics = setting_bike_texture.choices[1];
  // Choices are menu labels, while names are texture names at the same index; the cases below
  // compare against names.
  TextureVariants bike_variants = list_texture_variants(
      bike_graphics_prefix(bike_info_find(choice_setting_text(&setting_bike))).c_str());
  choose(&setting_bike_texture, graphics);
  choose(&setting_rider_texture, gear.choices.back());
  choose(&setting_head_texture, helmet.choices.back());
  choose(&setting_wheel_texture, wheels.choices.back());

  Bike* bike = race(0);
  ASSERT_NE(bike, nullptr);
  struct Case {
    BikeTextureGroup group;
    std::string name;
  } cases[] = {
      {group_gear, gear.names.back()},
      {group_helmet, helmet.names.back()},
      {group_wheel, wheels.names.back()},
      {group_bike, bike_variants.names[1]},
  };
  for (const Case& c : cases) {
    ASSERT_NE(bike->textures[c.group], 0u) << c.name;
    EXPECT_EQ(texture_name(bike->textures[c.group]), c.name);
  }
}

TEST_F(RaceTextures, TenStartsOnOneTrackHoldTheTextureMemoryOfTheFirst) {
  ASSERT_NE(race(5), nullptr);
  // texture_bytes is the game's own count and live_bytes the backend's. Nine more identical races
  // must leave both, and the handle count, unchanged.
  unsigned long counted = texture_bytes;
  size_t held = live_bytes(), textures = live.size();
  ASSERT_GT(counted, 0u);
  for (int i = 0; i < 9; i++) ASSERT_NE(race(5), nullptr);
  EXPECT_EQ(texture_bytes, counted) << "the count shown at the start";
  EXPECT_EQ(live_bytes(), held) << "the memory the textures hold";
  EXPECT_EQ(live.size(), textures);
}

TEST_F(RaceTextures, ATrackChangeKeepsTheBikeTexturesItStillUses) {
  Bike* bike = race(0);
  ASSERT_NE(bike, nullptr);
  TextureHandle gear_texture = bike->textures[group_gear];
  ASSERT_NE(gear_texture, 0u);
  // Switches to whichever generated track is not already loaded.
  chosen_track = track.dir == "sandridge" ? "rabbithill" : "sandridge";
  bike = race(0);
  ASSERT_NE(bike, nullptr);
  ASSERT_EQ(track.dir, chosen_track);
  // An equal handle that is still live shows the gear texture was kept, not deleted and created
  // again.
  EXPECT_EQ(bike->textures[group_gear], gear_texture) << "not read again";
  EXPECT_EQ(live.count(gear_texture), 1u);
}

}  // namespace
