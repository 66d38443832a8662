/*
 * Checks how a skin pack becomes the images, sounds and hold cuts in use, and when the choice is
 * saved. Each fixture test builds a folder tree with a complete default pack and imported packs
 * beside it, and points the global Path, Option and Skins at it. The media files are short texts,
 * such as "100x50" for an image of that size or "broken" for one that fails to load, read through
 * fake_skin_media. State in Skins lasts from one load to the next within a test, and the sound
 * fallbacks depend on that.
 */
#include "play/skin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/settings.h"
#include "fake_skin_media.h"
#include "play/hit_effect.h"

namespace fs = std::filesystem;

namespace {

// Replaces a file that already exists, so a test can first make a whole pack and then swap single
// files in it.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("orvalith_skin_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    Path.assets_dir = (root / "assets").string() + "/";
    Option.reset();
    // Saved settings land inside the test's own folder, where tests can read the file back or
    // check that it was not written.
    Option.set_file_path((root / "options.cfg").string());
    Skins.reset();
    // The default pack: every file.
    fs::path d = root / "assets/images/skins/nvo";
    for (std::string k : {"tap", "hold", "flick", "drag"}) {
      put(d / (k + ".png"), "100x50");
      put(d / (k + "m.png"), "100x60");
      put(d / (k + ".ogg"), "default " + k);
    }
    // Replaces the two hold images that the loop has just written with taller ones, which leave
    // room for the cuts in data.json.
    put(d / "hold.png", "100x300");
    put(d / "holdm.png", "100x320");
    put(d / "effect.png", "500x400");
    put(d / "particle.png", "32x32");
    put(d / "data.json", R"({"effect_grid":[5,4],"hold_atlas":[10,20],"hold_atlas_mh":[11,21]})");
  }
  void TearDown() override {
    Skins.reset();
    Option.reset();
    fs::remove_all(root);
  }
  // An imported pack with every image; sounds as given.
  fs::path make_pack(const std::string& name, const std::string& data_json) {
    fs::path p = root / "data/skins" / name;
    for (std::string k : {"tap", "hold", "flick", "drag"}) {
      put(p / (k + ".png"), "200x40");
      put(p / (k + "m.png"), "200x44");
    }
    put(p / "effect.png", "100x100");
    put(p / "particle.png", "16x16");
    // Empty text means no data.json at all, which is a different case from a file holding an empty
    // object.
    if (!data_json.empty()) put(p / "data.json", data_json);
    return p;
  }
  // Leaves the second argument of reload_skins at its default, so a load that succeeds also saves
  // the choice. The pack path ends in a slash, and it is saved in that form.
  play::SkinResult load(const fs::path& pack) {
    Skins.current_res_pack = pack.string() + "/";
    return Skins.reload_skins(fake_skin_media());
  }
  // Gives an empty string when the kind has no sound. The kinds are 1 tap, 2 hold, 3 flick and 4
  // drag. Skins.textures uses the same first index, with second index 0 for the plain image and 1
  // for the "m" one.
  std::string sound(int kind) { return Skins.sounds[kind] ? Skins.sounds[kind]->path : ""; }

  fs::path root;
};

TEST_F(SkinTest, LoadsPackSizesCutsAndSavesChoiceAtOnce) {
  fs::path p = make_pack("a", R"({"effect_grid":[5,2],"hold_atlas":[12,34]})");
  put(p / "tap.png", "400x80");
  put(p / "tap.mp3", "x");
  put(p / "tap.ogg", "x");  // mp3 comes first
  put(p / "flick.wav", "x");
  put(p / "drag.ogg", "x");
  put(p / "hold.ogg", "x");
  ASSERT_TRUE(load(p).ok);
  // In these tests the base size comes out as 200 divided by the image width: the 400 wide tap
  // gives 0.5, the 200 wide hold 1.0, and the 100 wide default images 2.0.
  EXPECT_DOUBLE_EQ(Skins.base_size[1], 0.5);
  EXPECT_DOUBLE_EQ(Skins.base_size[2], 1.0);
  // Index 0 holds the cuts of hold.png and index 1 those of holdm.png. The 44 expected below is
  // the height of the pack's 200x44 holdm.png.
  EXPECT_EQ(Skins.hold_atlas[0], (play::HoldCuts{12, 34}));
  // No "hold_atlas_mh": the whole multi-hit image is the head.
  EXPECT_EQ(Skins.hold_atlas[1], (play::HoldCuts{0, 44}));
  EXPECT_EQ(sound(1), (p / "tap.mp3").string());
  EXPECT_EQ(sound(3), (p / "flick.wav").string());
  EXPECT_EQ(sound(2), (p / "hold.ogg").string());
  EXPECT_EQ(Skins.hit_texture->path, (p / "effect.png").string());
  EXPECT_EQ(Skins.textures[4][1]->path, (p / "dragm.png").string());
  EXPECT_FALSE(Skins.is_builtin(Skins.current_res_pack));
  // Written to the settings file immediately.
  core::OptionService fresh;
  // A second service reads the file from disk, so this passes only if the choice was really
  // written and not just kept in the global Option.
  fresh.set_file_path((root / "options.cfg").string());
  ASSERT_TRUE(fresh.load_file());
  EXPECT_EQ(fresh.get_text("extra", "current_skin"), p.string() + "/");
}

// Cuts must go with the image they were made for. Here one hold image is missing and the other
// fails to load, so the pack's own cuts {1, 2} and {3, 4} are dropped with them.
TEST_F(SkinTest, BrokenOrMissingHoldImagesUseDefaultWithItsCuts) {
  fs::path p = make_pack("b", R"({"effect_grid":[1,1],"hold_atlas":[1,2],"hold_atlas_mh":[3,4]})");
  fs::remove(p / "holdm.png");
  put(p / "hold.png", "broken");
  fs::remove(p / "particle.png");
  ASSERT_TRUE(load(p).ok);
  const std::string def = root.string() + "/assets/images/skins/nvo/";
  EXPECT_EQ(Skins.textures[2][0]->path, def + "hold.png");
  EXPECT_EQ(Skins.textures[2][1]->path, def + "holdm.png");
  // Cut as the default pack cuts its own images, not by fixed numbers taller than they are.
  EXPECT_EQ(Skins.hold_atlas[0], (play::HoldCuts{10, 20}));
  EXPECT_EQ(Skins.hold_atlas[1], (play::HoldCuts{11, 21}));
  EXPECT_DOUBLE_EQ(Skins.base_size[2], 2.0);  // default hold image is 100 wide
  EXPECT_EQ(Skins.particle_hit_texture->path, def + "particle.png");
  // A broken tap image elsewhere does not touch the hold cuts of a good hold image.
  fs::path q = make_pack("c", R"({"effect_grid":[1,1],"hold_atlas":[1,2]})");
  put(q / "tapm.png", "broken");
  ASSERT_TRUE(load(q).ok);
  EXPECT_EQ(Skins.textures[1][1]->path, def + "tapm.png");
  EXPECT_EQ(Skins.hold_atlas[0], (play::HoldCuts{1, 2}));
}

// A hold without its own file takes the tap of the pack being loaded, even when an earlier pack
// has left a hold sound. A flick without a file keeps the one already loaded, and the default pack
// comes last.
TEST_F(SkinTest, SoundFallbacks) {
  // First pack has a flick sound, second has none: flicks keep the first pack's.
  fs::path a = make_pack("a", R"({"effect_grid":[2,2]})");
  put(a / "flick.ogg", "x");
  put(a / "tap.wav", "x");
  put(a / "drag.mp3", "broken");  // exists but fails: default drag.ogg
  ASSERT_TRUE(load(a).ok);
  const std::string def = root.string() + "/assets/images/skins/nvo/";
  EXPECT_EQ(sound(3), (a / "flick.ogg").string());
  EXPECT_EQ(sound(2), (a / "tap.wav").string()) << "hold borrows the tap just loaded";
  EXPECT_EQ(sound(4), def + "drag.ogg");

  fs::path b = make_pack("b", R"({"effect_grid":[2,2]})");
  put(b / "tap.ogg", "x");
  ASSERT_TRUE(load(b).ok);
  EXPECT_EQ(sound(3), (a / "flick.ogg").string());
  EXPECT_EQ(sound(2), (b / "tap.ogg").string());
  EXPECT_EQ(sound(4), def + "drag.ogg");

  // With nothing loaded before, a missing sound falls back to the default pack's.
  Skins.reset();
  // The same pack gave a's flick sound above; only the cleared Skins makes the result differ.
  ASSERT_TRUE(load(b).ok);
  EXPECT_EQ(sound(3), def + "flick.ogg");
}

TEST_F(SkinTest, UnusablePackChangesNothing) {
  fs::path good = make_pack("good", R"({"effect_grid":[2,2]})");
  ASSERT_TRUE(load(good).ok);
  // A copy, so the comparison below is with the state before the failed loads and not with the
  // live one.
  const auto before_tex = Skins.textures;
  struct Case {
    const char* name;
    const char* data;
  };
  // Missing, unreadable or impossible grids. 65536 * 65536 is 2^32, which wraps to 0 in 32 bits
  // and could pass for a small count; 1e12 is beyond a 32-bit int; 101 columns do not fit the 100
  // pixel wide effect.png.
  for (const Case& c : {Case{"none", ""}, Case{"notjson", "{oops"}, Case{"nogrid", "{}"},
                        Case{"badgrid", R"({"effect_grid":[0,3]})"},
                        Case{"hugegrid", R"({"effect_grid":[100000,100000]})"},
                        Case{"grid65536", R"({"effect_grid":[65536,65536]})"},
                        Case{"beyondint", R"({"effect_grid":[1e12,1]})"},
                        Case{"widerthanimage", R"({"effect_grid":[101,1]})"}}) {
    fs::path p = make_pack(c.name, c.data);
    play::SkinResult r = load(p);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find("data.json"), std::string::npos) << r.error;
    EXPECT_EQ(Skins.textures, before_tex) << c.name;
    // The earlier choice has to survive each failure, or the next start would pick a pack that
    // cannot be loaded.
    EXPECT_EQ(Option.get_text("extra", "current_skin"), good.string() + "/") << c.name;
  }
}

TEST(EffectTiming, GridsBeyondAnyImageKeepTheDefault) {
  // An empty object yields the default number of cells, so the test compares with that and does
  // not repeat the number.
  const int cells = play::EffectTiming::from_pack(nlohmann::json::object()).cells();
  for (auto grid : {nlohmann::json{100000, 100000}, nlohmann::json{65536, 65536}})
    EXPECT_EQ(play::EffectTiming::from_pack({{"effect_grid", grid}}).cells(), cells) << grid;
  EXPECT_EQ(play::EffectTiming::from_pack({{"effect_grid", {4, 3}}}).cells(), 12);
}

TEST_F(SkinTest, DefaultPackCountsAsBuiltIn) {
  Skins.current_res_pack = Skins.default_pack();
  ASSERT_TRUE(Skins.reload_skins(fake_skin_media()).ok);
  EXPECT_TRUE(Skins.is_builtin(Skins.current_res_pack));
  EXPECT_EQ(Skins.hold_atlas[0], (play::HoldCuts{10, 20}));
  EXPECT_DOUBLE_EQ(Skins.base_size[3], 2.0);
  // The default effect.png is 500x400 with a 5 by 4 grid, so one cell is 100x100, and that gives a
  // scale of 1.
  EXPECT_DOUBLE_EQ(Skins.effect_scale(), 1.0);
}

TEST_F(SkinTest, LoadingWithoutRememberingWritesNothing) {
  fs::path p = make_pack("quiet", R"({"effect_grid":[2,2]})");
  Skins.current_res_pack = p.string() + "/";
  ASSERT_TRUE(Skins.reload_skins(fake_skin_media(), false).ok);
  EXPECT_EQ(Skins.textures[1][0]->path, (p / "tap.png").string());
  // SetUp only names this path, so the file exists only if something saved the settings. The line
  // below checks the value in memory as well.
  EXPECT_FALSE(fs::exists(root / "options.cfg"));
  EXPECT_EQ(Option.get_text("extra", "current_skin"), "");
}

}  // namespace
