// Surface types: tileinfo and texturelist reading, the tile map, blend codes
// and the friction and rolling resistance lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/platform.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// count lines of prefix followed by 1, 2, 3 ...
std::string numbered_lines(const std::string& prefix, int count) {
  std::string s;
  // For example, ("friction 1", 2) gives "friction 1 1\nfriction 1 2\n", which are points at
  // distinct speeds 1 to count.
  for (int k = 1; k <= count; k++) s += prefix + " " + std::to_string(k) + "\n";
  return s;
}

// The fixture terrain has 9 × 9 samples spaced 1.5 apart. The surface_at results match a 4 × 4
// tile map with tiles 3 units wide.
class Surfaces : public TempDataDirs {
 protected:
  Terrain t;

  void SetUp() override {
    TempDataDirs::SetUp();
    messages_clear();
    t.grid_shift = 2;
    t.grid_size = 9;
    t.spacing = 1.5f;
  }

  // Writes text as a data file and hands it to a reader.
  template <typename Reader>
  void parse(const std::string& file, const std::string& text, Reader reader) {
    // The file goes under data, and "@" + file opens it from there.
    write_file(data + file, text);
    DataFile* f = data_open(("@" + file).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    reader(&t, f);
    data_close(f);
  }
  void tileinfo(const std::string& text) { parse("tileinfo", text, tileinfo_parse); }
  void texturelist(const std::string& text) { parse("texturelist", text, texturelist_parse); }
  void tilemap(const std::string& bytes) { parse("tilemap", bytes, tilemap_read); }

  // Every message posted since the last clear, oldest first.
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    // Walks from the oldest entry to the newest and skips empty entries, so only messages actually
    // posted are returned.
    for (int k = message_log_lines - 1; k >= 0; k--) {
      std::string m = message_recent(k);
      if (!m.empty()) out.push_back(m);
    }
    return out;
  }
};

TEST_F(Surfaces, FrictionInterpolatesInSquaredSpeed) {
  // Each friction line is "coefficient speed".
  tileinfo("texture @dirt.png\nfriction 1.2 10\nfriction 0.8 40\naddtile\n");
  ASSERT_EQ(t.surface_count, 1);
  const SurfaceType& s = t.surfaces[0];
  EXPECT_FLOAT_EQ(surface_friction(s, 0), 1.2f);
  EXPECT_FLOAT_EQ(surface_friction(s, 9.9f), 1.2f);
  // At or below the first point's speed, its coefficient is held.
  EXPECT_FLOAT_EQ(surface_friction(s, 10), 1.2f);
  // Halfway between the points in v² (10² and 40²) is v = √850, not 25.
  EXPECT_NEAR(surface_friction(s, std::sqrt(850.0f)), 1.0f, 1e-5);
  EXPECT_NEAR(surface_friction(s, 28.28f), 1.2f - 0.4f * (28.28f * 28.28f - 100) / 1500, 1e-5);
  // At 25, v² is 625, so (625 − 100)/1500 = 0.35 and 1.2 − 0.4·0.35 = 1.06, not the 1.0 a blend
  // linear in speed would give.
  EXPECT_NEAR(surface_friction(s, 25), 1.2f - 0.4f * (625 - 100) / 1500.0f, 1e-5);
  EXPECT_FLOAT_EQ(surface_friction(s, 40), 0.8f);
  EXPECT_FLOAT_EQ(surface_friction(s, 400), 0.8f);
  EXPECT_EQ(s.texture_name, "@dirt.png");
  // The base name drops the "@" and any directories.
  EXPECT_EQ(s.base_name, "dirt.png");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Surfaces, PointsAreSortedClampedAndPadded) {
  // The points are given out of order.
  tileinfo(
      "texture @a/b/mud.png\n"
      "friction 0.8 40\nfriction 1.2 10\nfriction -1 0\n"
      "roll_resist 9 19 30\nroll_resist -2 4 0\nroll_resist 6 16 20\n"
      "addtile\n"
      "addtile\n");
  ASSERT_EQ(t.surface_count, 2);
  const SurfaceType& s = t.surfaces[0];
  const float tiny = std::ldexp(1.0f, -20);
  EXPECT_EQ(s.base_name, "mud.png");
  // The coefficient −1 clamps to 0 and the speed 0 rises to 2^−20, and the points end up sorted by
  // speed.
  EXPECT_FLOAT_EQ(s.friction[0].coefficient, 0);
  EXPECT_FLOAT_EQ(s.friction[0].speed, tiny);
  EXPECT_FLOAT_EQ(s.friction[1].speed, 10);
  EXPECT_FLOAT_EQ(s.friction[2].coefficient, 0.8f);
  EXPECT_FLOAT_EQ(s.friction[3].coefficient, 1);  // unused slots: coefficient 1, speed 0
  EXPECT_FLOAT_EQ(s.friction[3].speed, 0);
  // Each roll_resist line is "r0 r1 speed". The r0 of −2 clamps to 0, and the points sort to
  // speeds 0, 20 and 30.
  EXPECT_FLOAT_EQ(s.roll_resist[0].r0, 0);
  EXPECT_FLOAT_EQ(s.roll_resist[0].r1, 4);
  EXPECT_FLOAT_EQ(s.roll_resist[1].speed, 20);
  EXPECT_FLOAT_EQ(s.roll_resist[2].r1, 19);
  // There are eight slots, and the unused ones hold r0 5, r1 15 and speed 0.
  EXPECT_FLOAT_EQ(s.roll_resist[7].r0, 5);
  EXPECT_FLOAT_EQ(s.roll_resist[7].r1, 15);
  EXPECT_FLOAT_EQ(s.roll_resist[7].speed, 0);
  float r0, r1;
  surface_roll_resist(s, 25, &r0, &r1);  // linear in speed between 20 and 30
  // At 25, halfway between (6, 16) at 20 and (9, 19) at 30, the result is 7.5 and 17.5.
  EXPECT_FLOAT_EQ(r0, 7.5f);
  EXPECT_FLOAT_EQ(r1, 17.5f);
  surface_roll_resist(s, 99, &r0, &r1);
  // Above the last point's speed, its values are held.
  EXPECT_FLOAT_EQ(r0, 9);

  // A type with no points gets one point at speed 1, and nothing from the type before.
  const SurfaceType& bare = t.surfaces[1];
  EXPECT_EQ(bare.texture_name, "");
  EXPECT_FLOAT_EQ(bare.friction[0].coefficient, 1);
  EXPECT_FLOAT_EQ(bare.friction[0].speed, 1);
  EXPECT_FLOAT_EQ(bare.friction[1].speed, 0);
  EXPECT_FLOAT_EQ(bare.roll_resist[0].r0, 5);
  EXPECT_FLOAT_EQ(bare.roll_resist[0].speed, 1);
  EXPECT_EQ(bare.roost[0].kind, 0);
  EXPECT_FLOAT_EQ(surface_friction(bare, 50), 1);
}

TEST_F(Surfaces, RoostLinesFillSlotsFromTheDefaults) {
  // Roost parameters are name=value pairs. Quotes may wrap a value that holds spaces, or a whole
  // pair.
  tileinfo(
      "roost count=3 splash=1 texture=\"@water drop.png\"\n"
      "roost fade_a=-300 r=300 g=-1.9 fade_r=1000 size=2.5\n"
      "\troost   \"slip_threshold=7\" splash=0\r\n"
      "addtile\n");
  ASSERT_EQ(t.surface_count, 1);
  const RoostType* r = t.surfaces[0].roost;
  // splash=1 gave this slot kind 2, while slots without a non-zero splash got kind 1. Parameters
  // that are not given keep their defaults.
  EXPECT_EQ(r[0].kind, 2);
  EXPECT_FLOAT_EQ(r[0].count, 3);
  EXPECT_EQ(r[0].texture_name, "@water drop.png");
  EXPECT_FLOAT_EQ(r[0].fast_angle, 0.19634955f);  // untouched defaults
  EXPECT_EQ(r[0].fade[3], -2);

  EXPECT_EQ(r[1].kind, 1);
  EXPECT_EQ(r[1].fade[3], -2);     // −300/128 = −2.34
  EXPECT_EQ(r[1].fade[0], 7);      // 1000/128 = 7.8
  EXPECT_EQ(r[1].colour[0], 44);   // 300 keeps its low 8 bits
  EXPECT_EQ(r[1].colour[1], 255);  // −1.9 → −1 → 0xff
  EXPECT_FLOAT_EQ(r[1].size, 2.5f);
  EXPECT_EQ(r[1].texture_name, "@roost.png");
  // Without texture= or count=, a slot gets "@roost.png" and a count of 10.
  EXPECT_FLOAT_EQ(r[1].count, 10);

  EXPECT_EQ(r[2].kind, 1);
  EXPECT_FLOAT_EQ(r[2].slip_threshold, 7);
  // Kind 0 marks an unfilled slot; a fifth roost line draws the "too many" warning.
  EXPECT_EQ(r[3].kind, 0);
  EXPECT_TRUE(messages().empty()) << messages()[0];
}

TEST_F(Surfaces, ProblemsAreWarningsAndTheLineIsIgnored) {
  struct Case {
    std::string lines;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"bogus 1 2", "tileinfo warning: Unknown identifier 'bogus'\n"},
      {"Texture @x.png", "tileinfo warning: Unknown identifier 'Texture'\n"},
      {"friction 1", "tileinfo warning: bad friction parameters\n"},
      {"friction", "tileinfo warning: bad friction parameters\n"},
      {numbered_lines("friction 1", 9), "tileinfo warning: too many friction points\n"},
      {"roll_resist 1 2", "tileinfo warning: bad roll_resist parameters\n"},
      {numbered_lines("roll_resist 1 2", 9), "tileinfo warning: too many roll_resist points\n"},
      {"roost\nroost\nroost\nroost\nroost count=1", "tileinfo warning: too many roost types\n"},
      {"roost zap=1", "tileinfo warning: unknown roost parameter 'zap=1'\n"},
      {"roost " + std::string(60, 'q'),
       "tileinfo warning: unknown roost parameter '" + std::string(40, 'q') + "'\n"},
      {"roost count=x", "tileinfo warning: bad count\n"},
      {"roost dig=", "tileinfo warning: bad dig\n"},
      {"roost slip_threshold=?", "tileinfo warning: bad slip_threshold\n"},
      {"roost slow_angle=a", "tileinfo warning: bad slow_angle\n"},
      {"roost fast_angle=a", "tileinfo warning: bad fast_angle\n"},
      {"roost slow_speed=a", "tileinfo warning: bad slow_speed\n"},
      {"roost fast_speed=a", "tileinfo warning: bad fast_speed\n"},
      {"roost size=a", "tileinfo warning: bad size\n"},
      {"roost grow=a", "tileinfo warning: bad grow\n"},
      {"roost drag=a", "tileinfo warning: bad drag\n"},
      {"roost vscale=a", "tileinfo warning: bad vscale\n"},
      {"roost randomize=a", "tileinfo warning: bad randomize\n"},
      {"roost r=a", "tileinfo warning: bad r\n"},
      {"roost g=a", "tileinfo warning: bad g\n"},
      {"roost b=a", "tileinfo warning: bad b\n"},
      {"roost a=a", "tileinfo warning: bad a\n"},
      {"roost fade_r=a", "tileinfo warning: bad fade_r\n"},
      {"roost fade_g=a", "tileinfo warning: bad fade_g\n"},
      {"roost fade_b=a", "tileinfo warning: bad fade_b\n"},
      {"roost fade_a=a", "tileinfo warning: bad fade_a\n"},
  };
  // Each bad line posts exactly one warning and the type is still added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    messages_clear();
    tileinfo(c.lines + "\naddtile\n");
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.warning);
    EXPECT_EQ(t.surface_count, 1);  // the file is never rejected
  }
  // The bad value leaves 0; splash= takes anything without a word.
  messages_clear();
  tileinfo("roost count=x splash=y fade_a=z\naddtile\n");
  // The roost slot is still made; splash=y posts nothing and leaves kind 1.
  EXPECT_FLOAT_EQ(t.surfaces[0].roost[0].count, 0);
  EXPECT_EQ(t.surfaces[0].roost[0].fade[3], 0);
  EXPECT_EQ(t.surfaces[0].roost[0].kind, 1);
  EXPECT_EQ(messages().size(), 2u);
  // The ignored ninth friction point really is ignored.
  tileinfo(numbered_lines("friction 2", 9) + "addtile\n");
  // The points at speeds 1..8 are kept and the ninth is dropped.
  EXPECT_FLOAT_EQ(t.surfaces[0].friction[7].speed, 8);
}

TEST_F(Surfaces, OnlyFinishedTypesCountUpTo256) {
  // The second type is never closed by addtile, so it does not count.
  tileinfo("texture @a.png\naddtile\n\n   \ntexture @b.png\nfriction 2 3\n");
  EXPECT_EQ(t.surface_count, 1);
  EXPECT_EQ(t.surfaces.size(), 256u);  // every byte value names a record

  std::string many;
  for (int k = 0; k < 300; k++) many += "texture @t" + std::to_string(k) + ".png\naddtile\n";
  tileinfo(many + "bogus\n");
  // Types stop at 256, with t255 last, and the unknown word after them is never reached.
  EXPECT_EQ(t.surface_count, 256);
  EXPECT_EQ(t.surfaces[255].texture_name, "@t255.png");
  EXPECT_TRUE(messages().empty());  // reading stopped before the unknown word
}

TEST_F(Surfaces, TileBytesAreClampedToTheLastType) {
  std::string list;
  for (int k = 0; k < 12; k++) list += "t" + std::to_string(k) + ".png\n";
  texturelist(list);
  ASSERT_EQ(t.surface_count, 12);
  // A 4 × 4 map filled with type 3.
  std::string map(16, '\3');
  map[0] = static_cast<char>(200);
  map[15] = 11;
  map[14] = 12;
  tilemap(map);
  ASSERT_EQ(t.tile_map.size(), 16u);
  // Bytes 200 and 12 clamp to 11, the last of the 12 types.
  EXPECT_EQ(t.tile_map[0], 11);
  EXPECT_EQ(t.tile_map[1], 3);
  EXPECT_EQ(t.tile_map[14], 11);
  EXPECT_EQ(t.tile_map[15], 11);

  // Tiles are 2s wide; positions off the map take the border tile.
  t.tile_map[1] = 5;          // tile (1, 0)
  t.tile_map[3 + 2 * 4] = 7;  // tile (3, 2)
  // x 3.1 lies in tile column 1 (3 to 6), and 2.9 lies in column 0, which holds 11.
  EXPECT_EQ(surface_at(&t, 3.1f, 0.5f), 5);
  EXPECT_EQ(surface_at(&t, 2.9f, 0.5f), 11);
  // z 6.5 lies in row 2 (6 to 9), and x = 100 clamps to column 3.
  EXPECT_EQ(surface_at(&t, 100, 6.5f), 7);
  EXPECT_EQ(surface_at(&t, 1e30f, 6.5f), 7);
  EXPECT_EQ(surface_at(&t, -4, -1e30f), 11);
  // NaN lands on tile (0, 0).
  EXPECT_EQ(surface_at(&t, NAN, 0), 11);
}

TEST_F(Surfaces, NoAddtileMakesEveryTileAnAllZeroType) {
  tileinfo("texture @dirt.png\nfriction 1 1\n");
  EXPECT_EQ(t.surface_count, 0);
  tilemap(std::string(16, '\0'));
  // With no types, every byte becomes 255. Record 255 is all zeros, so its friction is 0 at any
  // speed.
  EXPECT_EQ(t.tile_map, std::vector<uint8_t>(16, 255));
  const SurfaceType& s = t.surfaces[surface_at(&t, 1, 1)];
  EXPECT_EQ(s.friction[0].coefficient, 0);
  EXPECT_EQ(s.friction[0].speed, 0);
  EXPECT_EQ(s.roll_resist[0].r0, 0);
  EXPECT_EQ(s.roost[0].kind, 0);
  EXPECT_EQ(surface_friction(s, 10), 0);

  // A short tile map leaves the rest at type 0.
  texturelist("a.png\nb.png\n");
  tilemap("\1\1");
  EXPECT_EQ(t.tile_map[1], 1);
  // Map bytes beyond the short file are reset to 0, not kept from the previous map.
  EXPECT_EQ(t.tile_map[2], 0);
}

TEST_F(Surfaces, TexturelistLinesWithAndWithoutNumbers) {
  // Leading spaces, CRLF line ends and blank lines are all handled. A line may carry "friction r0
  // r1" before its name.
  texturelist("  0.7 4 12   rock/dirt.png\r\n\n\t\ngrass land.png\n1 2 dirt-grass-0110.png");
  ASSERT_EQ(t.surface_count, 3);
  const SurfaceType& a = t.surfaces[0];
  // "@" is added to the name. The directories stay in the texture name and are stripped from the
  // base name.
  EXPECT_EQ(a.texture_name, "@rock/dirt.png");
  EXPECT_EQ(a.base_name, "dirt.png");
  EXPECT_FLOAT_EQ(a.friction[0].coefficient, 0.7f);
  // Each number becomes a single point at speed 1.
  EXPECT_FLOAT_EQ(a.friction[0].speed, 1);
  EXPECT_FLOAT_EQ(a.friction[1].speed, 0);
  EXPECT_FLOAT_EQ(a.roll_resist[0].r0, 4);
  EXPECT_FLOAT_EQ(a.roll_resist[0].r1, 12);
  EXPECT_FLOAT_EQ(a.roll_resist[0].speed, 1);
  // A listed type also gets one default roost slot.
  EXPECT_EQ(a.roost[0].kind, 1);
  EXPECT_FLOAT_EQ(a.roost[0].count, 10);
  EXPECT_EQ(a.roost[0].texture_name, "@roost.png");
  EXPECT_EQ(a.roost[1].kind, 0);

  const SurfaceType& b = t.surfaces[1];
  // Spaces inside a name are kept.
  EXPECT_EQ(b.texture_name, "@grass land.png");
  EXPECT_FLOAT_EQ(b.friction[0].coefficient, 1);
  // Without numbers, the friction is 1 and the roll resistance is 5 and 15.
  EXPECT_FLOAT_EQ(b.roll_resist[0].r0, 5);
  EXPECT_FLOAT_EQ(b.roll_resist[0].r1, 15);

  // Two numbers are not three: the whole line is the name.
  EXPECT_EQ(t.surfaces[2].texture_name, "@1 2 dirt-grass-0110.png");
  EXPECT_FLOAT_EQ(t.surfaces[2].friction[0].coefficient, 1);
}

TEST(SurfaceBlend, CodesFromDerivedNames) {
  const std::vector<std::string> names = {"grass.png",           "dirt.png",
                                          "dirt-grass-1000.png", "dirt-alt2.png",
                                          "dirt-mud-0001.png",   "grass-dirt-01x1.png",
                                          "grass-dirt-011.png",  "dirtier.png",
                                          "grass-alt.png",       "dirt-grass.png"};
  struct Case {
    int index;
    int32_t code;
  };
  const Case cases[] = {
      {0, -1},
      {1, -1},
      {2, (1 << 16) | (0 << 8) | 8},
      {3, (1 << 16) | (1 << 8)},
      {4, -256},                  // no type is named mud
      {5, (0 << 16) | (1 << 8)},  // not four binary digits: mask 0
      {6, (0 << 16) | (1 << 8)},
      {7, -1},    // "dirtier" does not continue "dirt" with '-'
      {8, -256},  // "alt" without a digit is not a variant
      {9, -256},  // "grass" without a '-' after it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tile_blend_code(names[c.index], names), c.code) << names[c.index];
  }
}

TEST_F(Surfaces, BlendCodesAreSetWhenTypesAreRead) {
  tileinfo(
      "texture @grass.png\naddtile\ntexture @t/dirt.png\naddtile\n"
      "texture @dirt-grass-1000.png\naddtile\ntexture @dirt-alt2.png\naddtile\n");
  ASSERT_EQ(t.surface_count, 4);
  auto triple = [&](int k) {
    int32_t c = t.surfaces[k].blend_code;
    return std::vector<int>{c >> 16, (c >> 8) & 255, c & 255};
  };
  // The stored code for a plain type is its own index twice rather than −1, so grass gives 0,0,0
  // and dirt gives 1,1,0.
  EXPECT_EQ(triple(0), (std::vector<int>{0, 0, 0}));
  // Dirt is matched by its base name "dirt.png", even though its texture is under t/.
  EXPECT_EQ(triple(1), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(triple(2), (std::vector<int>{1, 0, 8}));
  EXPECT_EQ(triple(3), (std::vector<int>{1, 1, 0}));
}

}  // namespace
