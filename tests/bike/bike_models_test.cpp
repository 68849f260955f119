// A bike's part models: the record's names, the dash variant a custom texture
// selects (in the data and in the texture's directory), the per-group
// fallback to the default texture with its warnings. Runs without GL, where a
// texture counts as usable when its file exists.
#include <gtest/gtest.h>

#include <string>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "files/model.h"
#include "files/shape.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

const char* const triangle =
    "JM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

class BikeModels : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    shape_cache_clear();
    model_cache_clear();
    physics_world_create();
    messages_clear();
  }
  void TearDown() override {
    physics_world_destroy();
    model_cache_clear();
    shape_cache_clear();
    TempDataDirs::TearDown();
  }
  void put(const std::string& name, const std::string& text = triangle) {
    write_file(data + name, text);
  }
  // Every model and default texture of the record for part-file base "yz125".
  void record_files() {
    for (const char* part :
         {"_frame", "_fork_upper", "_fork_lower", "_swingarm", "_side_plates", "_front_plate"})
      put(std::string("yz125") + part + ".jm");
    for (const char* m :
         {"front_wheel", "rear_wheel", "rider_head", "rider_body", "rider_body_fp", "rider_plate"})
      put(std::string(m) + ".jm");
    for (const char* t : {"yz125.png", "wheels.png", "rider_body.png", "rider_head.png"})
      put(t, "x");
  }
  Bike* create(const char* bike_texture = nullptr, const char* wheel_texture = nullptr) {
    data_reset();
    return bike_create("yz125", 0, "5", nullptr, nullptr, bike_texture, wheel_texture);
  }
  bool messages_have(const std::string& text) {
    for (int i = 0; i < 20; i++)
      if (text == message_recent(i)) return true;
    return false;
  }
};

TEST_F(BikeModels, RecordModelsLoadWithoutWarnings) {
  record_files();
  Bike* bike = create();
  for (int m = 0; m < model_count; m++) {
    ASSERT_NE(bike->models[m], nullptr) << m;
    EXPECT_EQ(bike->models[m]->name, bike_model_name(&bike->info, static_cast<BikeModel>(m)));
  }
  EXPECT_STREQ(message_recent(0), "");
  bike_destroy(bike);
}

TEST_F(BikeModels, DashVariantIsTriedFirstThenInTheTexturesDirectory) {
  record_files();
  put("skins/yz125-blue-x.png", "x");
  put("yz125_frame-blue.jm");             // in the data
  put("skins/yz125_fork_upper-blue.jm");  // beside the texture
  Bike* bike = create("@skins/yz125-blue-x.png");
  EXPECT_EQ(bike->models[model_frame]->name, "@yz125_frame-blue.jm");
  EXPECT_EQ(bike->models[model_fork_upper]->name, "@skins/yz125_fork_upper-blue.jm");
  // The swing arm has no variant: warned, but the frame loaded, so the
  // group keeps the rider's texture and the part stays missing.
  EXPECT_EQ(bike->models[model_swingarm], nullptr);
  EXPECT_TRUE(messages_have(
      "Warning: Can't load @yz125_swingarm-blue.jm or @skins/yz125_swingarm-blue.jm"));
  EXPECT_EQ(bike->models[model_front_wheel]->name, "@front_wheel.jm");  // other groups unaffected
  EXPECT_EQ(bike->bike_texture, "@skins/yz125-blue-x.png");
  bike_destroy(bike);
}

TEST_F(BikeModels, GroupsFallBackToTheirDefaultTexture) {
  record_files();
  put("skins/yz125-red-x.png", "x");  // no red frame anywhere
  Bike* bike = create("@skins/yz125-red-x.png", "@rims-gold-1.png" /* no such file */);
  EXPECT_TRUE(
      messages_have("Warning: Can't load @yz125_frame-red.jm or @skins/yz125_frame-red.jm"));
  // The frame failed, so the whole bike group is loaded again with the record's texture.
  EXPECT_EQ(bike->models[model_frame]->name, "@yz125_frame.jm");
  EXPECT_EQ(bike->models[model_swingarm]->name, "@yz125_swingarm.jm");
  // The wheel texture cannot be found: its models come from the default.
  EXPECT_EQ(bike->models[model_front_wheel]->name, "@front_wheel.jm");
  EXPECT_EQ(bike->models[model_rear_wheel]->name, "@rear_wheel.jm");
  EXPECT_TRUE(messages_have("Warning: Can't load @front_wheel-gold.jm"));
  // The rider's choice itself is kept.
  EXPECT_EQ(bike->wheel_texture, "@rims-gold-1.png");
  bike_destroy(bike);
}

TEST_F(BikeModels, MissingRecordModelsWarnExceptTheFirstPersonBodyAndPlate) {
  put("rider_body.jm");
  Bike* bike = create();
  EXPECT_TRUE(messages_have("Warning: Can't load @yz125_frame.jm"));
  EXPECT_TRUE(messages_have("Warning: Can't load @rider_head.jm"));
  EXPECT_FALSE(messages_have("Warning: Can't load @rider_body_fp.jm"));
  EXPECT_FALSE(messages_have("Warning: Can't load @rider_plate.jm"));
  EXPECT_EQ(bike->models[model_frame], nullptr);
  EXPECT_NE(bike->models[model_rider_body], nullptr);
  // The simulation does not care: the bike is built all the same.
  EXPECT_NE(bike->bodies[body_frame], nullptr);
  bike_destroy(bike);
}

}  // namespace
