// Whole frames drawn by dunerig-shot from a robot race: the posed bike and
// rider where the camera looks with the caption's text; the same geometry
// with and without shader programs; every view; and the level-of-detail
// ground close to the full-detail one with nothing showing through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/image.h"
#include "test_util.h"

namespace {

const int width = 320, height = 240;

class ShotTest : public TempDataDirs {
 protected:
  // Runs dunerig-shot into root/<name>.png and root/<name>_depth.png.
  void shoot(const std::string& name, const std::string& options) {
    std::string out;
    std::string command = "QV_HOME='" DUNERIG_GAME_DIR "' XDG_DATA_HOME='" + root +
                          "/xdg' '" DUNERIG_GAME_DIR "/dunerig-shot' --size 320x240 --seconds 3" +
                          " --out '" + root + "/" + name + ".png' --depth '" + root + "/" + name +
                          "_depth.png' " + options;
    ASSERT_EQ(command_run(command, &out), 0) << out;
  }

  std::vector<uint16_t> depth(const std::string& name) {
    std::vector<uint16_t> d;
    int w = 0, h = 0;
    EXPECT_TRUE(read_png_gray16((root + "/" + name + "_depth.png").c_str(), &d, &w, &h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return d;
  }

  Image picture(const std::string& name) {
    Image im;
    EXPECT_TRUE(read_png((root + "/" + name + ".png").c_str(), &im));
    EXPECT_EQ(im.width, width);
    return im;
  }
};

const uint8_t* pixel(const Image& im, int x, int y) {
  return &im.pixels[(static_cast<size_t>(y) * im.width + x) * im.channels];
}

bool magenta(const uint8_t* p) {
  return p[0] > 240 && p[1] < 15 && p[2] > 240;
}

TEST_F(ShotTest, BikeAndRiderAreDrawnWithTheSameGeometryWithAndWithoutShaders) {
  // One robot, so that the only bike in view is the one the camera aims at.
  shoot("shaded", "--robots 1");
  shoot("fixed", "--robots 1 --no-shaders");
  shoot("bare", "--robots 1 --no-riders --caption ''");
  std::vector<uint16_t> shaded = depth("shaded"), fixed = depth("fixed"), bare = depth("bare");
  ASSERT_EQ(shaded.size(), static_cast<size_t>(width * height));
  ASSERT_EQ(fixed.size(), shaded.size());
  ASSERT_EQ(bare.size(), shaded.size());

  // Where the bike and rider are: nearer than the world without them. They
  // must fill a good part of the picture around its centre, where the camera aims.
  int rider_pixels = 0, near_centre = 0, geometry_differs = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t k = static_cast<size_t>(y) * width + x;
      if (shaded[k] + 2 < bare[k]) {
        rider_pixels++;
        if (std::abs(x - width / 2) < width / 4 && std::abs(y - height / 2) < height / 3)
          near_centre++;
      }
      if (std::abs(static_cast<int>(shaded[k]) - fixed[k]) > 2) geometry_differs++;
    }
  EXPECT_GT(rider_pixels, width * height / 50) << "the bike and rider hardly show";
  EXPECT_GT(near_centre, rider_pixels * 3 / 4) << "the bike is not where the camera aims";
  EXPECT_LT(geometry_differs, width * height / 500)
      << "shaders changed the geometry, not just the shading";
  // The caption: the top of the picture changes where its text is written.
  Image captioned = picture("shaded"), plain = picture("bare");
  int text = 0;
  for (int y = 0; y < height / 10; y++)
    for (int x = 0; x < width; x++)
      if (std::abs(pixel(captioned, x, y)[0] - pixel(plain, x, y)[0]) > 60) text++;
  EXPECT_GT(text, 200) << "no caption text";
}

TEST_F(ShotTest, TheChosenGearAndHelmetAreDrawnOnThePlayer) {
  // The player in gate 1 seen from the front, in the default look and in a
  // chosen gear and helmet: the same race, so only the rider differs.
  shoot("default_look", "--robots 1 --player --caption ''");
  shoot("chosen_look", "--robots 1 --gear sunset --helmet stripe --caption ''");
  Image a = picture("default_look"), b = picture("chosen_look");
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  int changed = 0, x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t *p = pixel(a, x, y), *q = pixel(b, x, y);
      int d = 0;
      for (int c = 0; c < 3; c++) d = std::max(d, std::abs(p[c] - q[c]));
      if (d <= 24) continue;
      changed++;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  EXPECT_GT(changed, 100) << "the rider's gear and helmet change colour";
  // Where the rider stands, in the middle of the picture; the ground, the
  // sky and the other bike are drawn alike.
  EXPECT_GE(x0, width / 4);
  EXPECT_LE(x1, width * 3 / 4);
  EXPECT_GE(y0, height / 4);
  EXPECT_LE(y1, height * 3 / 4);
}

TEST_F(ShotTest, EveryViewDrawsTheWorldAndTheTitleDrawsItsPicture) {
  for (const char* view : {"chase", "rider", "free", "title"}) {
    SCOPED_TRACE(view);
    shoot(view, std::string("--view ") + view + " --caption ''");
    Image im = picture(view);
    // Sky or title above, ground below: nothing left at the clear colour,
    // and more than a handful of distinct colours.
    int unset = 0;
    std::vector<int> seen;
    for (int y = 0; y < height; y += 4)
      for (int x = 0; x < width; x += 4) {
        const uint8_t* p = pixel(im, x, y);
        if (magenta(p)) unset++;
        int key = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
        if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
      }
    EXPECT_EQ(unset, 0);
    EXPECT_GT(seen.size(), 20u);
  }
}

// Pixels left at the clear colour directly below a drawn pixel: with no sky
// the background shows only above the ground, so below it it is a hole.
int holes(const Image& im) {
  int n = 0;
  for (int y = 1; y < im.height; y++)
    for (int x = 0; x < im.width; x++)
      if (magenta(pixel(im, x, y)) && !magenta(pixel(im, x, y - 1))) n++;
  return n;
}

TEST_F(ShotTest, LevelOfDetailGroundLooksLikeTheFullDetailGroundWithNoHoles) {
  // The ground alone, without sky, riders, statues or billboards.
  const std::string bare = " --view chase --fugly --no-riders --no-objects --caption ''";
  shoot("lod", bare);
  shoot("full", "--full-detail" + bare);
  Image lod = picture("lod"), full = picture("full");
  int ground = 0;
  double difference = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t *a = pixel(lod, x, y), *b = pixel(full, x, y);
      if (!magenta(b)) ground++;
      for (int c = 0; c < 3; c++) difference += std::abs(a[c] - b[c]);
    }
  EXPECT_GT(ground, width * height / 3);
  EXPECT_EQ(holes(full), 0);
  EXPECT_EQ(holes(lod), 0) << "the background shows through the level-of-detail ground";
  EXPECT_LT(difference / (3.0 * width * height), 12) << "mean colour difference per channel";
}

TEST_F(ShotTest, TheThreeGroundTextureMethodsGiveTheSamePicture) {
  const char* common = " --view chase --no-riders --caption ''";
  shoot("memory", std::string("--method 1") + common);
  shoot("copied", std::string("--method 2") + common);
  shoot("direct", std::string("--method 3") + common);
  Image memory = picture("memory");
  for (const char* name : {"copied", "direct"}) {
    Image other = picture(name);
    double difference = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        for (int c = 0; c < 3; c++)
          difference += std::abs(pixel(memory, x, y)[c] - pixel(other, x, y)[c]);
    EXPECT_LT(difference / (3.0 * width * height), 6) << name << ": mean difference per channel";
  }
}

// From outside the field looking away from it, level, the ground goes on
// to the horizon: no pixel below the middle row is left at the clear colour.
TEST_F(ShotTest, GroundReachesTheHorizonFromOutsideTheField) {
  for (const char* venue : {"rabbithill", "sandridge", "bricktown"}) {
    SCOPED_TRACE(venue);
    shoot(std::string("outside-") + venue, std::string("--robots 1 --view outside --fugly ") +
                                               "--caption '' --seconds 0 --track " + venue);
    Image im = picture(std::string("outside-") + venue);
    int unset = 0;
    for (int y = height / 2 + 4; y < height; y++)
      for (int x = 0; x < width; x++) unset += magenta(pixel(im, x, y));
    EXPECT_EQ(unset, 0);
  }
}

// A ghost at three quarters of the fade distance is drawn faded: where the
// solid bike covers the ground, the ghost's pixels lie between the two, well
// away from either (the ground shows through, the ghost still shows).
TEST_F(ShotTest, AGhostIsTranslucent) {
  const std::string near = "--robots 1 --view near --caption '' ";
  shoot("ground", near + "--no-riders");
  shoot("solid", near);
  shoot("ghost", near + "--ghost");
  Image ground = picture("ground"), solid = picture("solid"), ghost = picture("ghost");
  int covered = 0;
  double share = 0;  // how far each ghost pixel lies from the ground towards the bike
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t *g = pixel(ground, x, y), *s = pixel(solid, x, y), *h = pixel(ghost, x, y);
      double along = 0, length = 0;
      for (int c = 0; c < 3; c++) {
        along += (h[c] - g[c]) * double(s[c] - g[c]);
        length += double(s[c] - g[c]) * (s[c] - g[c]);
      }
      if (length < 80 * 80) continue;  // the bike barely changes this pixel
      covered++;
      share += along / length;
    }
  ASSERT_GT(covered, width * height / 50) << "the bike hardly shows";
  share /= covered;
  EXPECT_GT(share, 0.15) << "the ghost is (nearly) invisible";
  EXPECT_LT(share, 0.85) << "the ground does not show through the ghost";
}

}  // namespace
