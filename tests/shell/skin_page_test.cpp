/*
 * Checks the skin page from its card list through previews, use, import and export, on skins
 * written into a temp folder. The fixture points the global Path, Option, DebugLayer and Skins at
 * that folder or resets them, lays down a default pack and swaps picture loading for a fake, so no
 * real images are needed. Tests then add skins, call the page and read back its cards, the
 * messages in DebugLayer and the files on disk. Two tests need no fixture: they give numbers
 * straight to assemble_holds.
 */
#include "shell/skin_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/zip_archive.h"
#include "play/fake_skin_media.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using shell::SkinPage;

namespace {

const char* kKinds[] = {"tap", "hold", "flick", "drag"};

struct SkinPageTest : ::testing::Test {
  TempDir dir;
  SkinPage page;
  std::string builtin, imported;

  // These services are global and shared by the tests, so each one starts by resetting them. Path
  // is configured first, because the options file, the skins folder and the default pack are all
  // derived from it.
  void SetUp() override {
    std::vector<std::string> args{"--data-dir", dir.str() + "data", "--storage-root",
                                  dir.str() + "root"};
    Path.configure(args);
    Path.assets_dir = dir.str() + "assets/";
    Option.reset();
    Option.set_file_path(Path.options_file());
    DebugLayer.reset();
    Skins.reset();
    fs::create_directories(dir.path / "root");
    builtin = Path.assets_dir + "images/skins/";
    imported = Path.skins_dir();
    // The default pack: 100x50 notes, 100x60 multi-hit ones, a 200 px hold cut [40, 48].
    for (const char* k : kKinds) {
      // The fake loader takes a picture's size from its text: "100x50" stands for an image 100
      // wide and 50 high, and text that is no size fails to load.
      dir.write(rel(builtin + "nvo/" + k + ".png"), "100x50");
      dir.write(rel(builtin + "nvo/" + k + "m.png"), "100x60");
    }
    // The loop has just written the hold pictures at note size; these two lines overwrite them
    // with tall ones that the cuts in data.json fit into.
    dir.write(rel(builtin + "nvo/hold.png"), "100x200");
    dir.write(rel(builtin + "nvo/holdm.png"), "120x240");
    dir.write(rel(builtin + "nvo/data.json"),
              R"({"name": "默认", "author": "我们", "effect_grid": [5, 4],
                  "hold_atlas": [40, 48], "hold_atlas_mh": [54, 76]})");
    page.media = fake_skin_media();
  }

  // Turns a full path into one that dir.write accepts. The path must begin with dir.str(), as only
  // that many characters are cut off, without a check.
  std::string rel(const std::string& abs) const { return abs.substr(dir.str().size()); }
  // An imported skin with every image of the given sizes.
  std::string add_skin(const std::string& name, const std::string& data_json,
                       const std::string& size = "100x40") {
    std::string folder = imported + name + "/";
    for (const char* k : kKinds) {
      dir.write(rel(folder + k + ".png"), size);
      dir.write(rel(folder + k + "m.png"), size);
    }
    // An empty text leaves the file out altogether, which gives a skin without data.json.
    if (!data_json.empty()) dir.write(rel(folder + "data.json"), data_json);
    return folder;
  }
  // The newest message is at the front of DebugLayer.all, so walking it backwards gives them in
  // the order they were added. Each becomes "type:text"; a message without a type starts with the
  // bare colon.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto it = DebugLayer.all.rbegin(); it != DebugLayer.all.rend(); ++it)
      out.push_back(it->type + ":" + it->text);
    return out;
  }
  std::string zip(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = dir.str() + "root/" + name;
    platform::ZipWriter w;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(w.open(path));
    for (const auto& [n, d] : entries) EXPECT_TRUE(w.add(n, d));
    EXPECT_TRUE(w.commit());
    return path;
  }
};

}  // namespace

TEST_F(SkinPageTest, CardsListBuiltInFirstWithNamesAndFallbacks) {
  // Added out of order on purpose: the cards are expected by folder name, a, b, c, after the
  // built-in pack.
  add_skin("b_plain", R"({"effect_grid": [1, 1]})");
  add_skin("a_named", R"({"name": "霓虹", "author": "某人", "effect_grid": [1, 1]})");
  add_skin("c_nodata", "");
  page.load_cards();
  const auto& cards = page.cards();
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].folder, builtin + "nvo/");
  EXPECT_TRUE(cards[0].builtin);
  EXPECT_EQ(cards[0].name, "默认");
  EXPECT_EQ(cards[1].folder, imported + "a_named/");
  EXPECT_FALSE(cards[1].builtin);
  EXPECT_EQ(cards[1].name + "/" + cards[1].author, "霓虹/某人");
  EXPECT_EQ(cards[2].name + "/" + cards[2].author, "Unknown/Unknown");
  EXPECT_EQ(cards[2].path, cards[2].folder);
  // Without data.json: no previews, and its use action picks the default pack.
  EXPECT_FALSE(cards[3].has_data);
  EXPECT_EQ(cards[3].path, builtin + "nvo/");
  // Index 1 of kinds is tap, 3 is flick and 4 is drag, one more than their places in kKinds.
  EXPECT_FALSE(cards[3].kinds[1].normal);
  EXPECT_EQ(texts(), (std::vector<std::string>{"error:皮肤" + imported + "c_nodata/" +
                                               "无法使用，缺少data.json"}));
  // A data.json that is not a map is reported the same way, naming the file's problem.
  dir.write(rel(imported + "b_plain/data.json"), "[1, 2");
  DebugLayer.reset();
  page.load_cards();
  EXPECT_FALSE(page.cards()[2].has_data);
  // One message each for b_plain and c_nodata. b_plain is loaded first, so its message is the
  // older one, at index 1.
  ASSERT_EQ(DebugLayer.all.size(), 2u);
  EXPECT_EQ(DebugLayer.all[1].text, "皮肤" + imported + "b_plain/无法使用，data.json无法读取");
}

TEST_F(SkinPageTest, MissingImagesFallBackToTheDefaultPackWithMessages) {
  std::string folder = add_skin("broken", R"({"effect_grid": [1, 1]})");
  fs::remove(folder + "flick.png");
  dir.write(rel(folder + "dragm.png"), "not an image");
  auto card = page.load_texture(folder);
  // One line for the card, however many pictures it lacks.
  EXPECT_EQ(texts(), (std::vector<std::string>{"warn:皮肤" + folder +
                                               "的flick、drag_multiple贴图无法加载（2张），"
                                               "已用默认皮肤的贴图"}));
  EXPECT_TRUE(card.kinds[3].normal_fallback);
  EXPECT_EQ(card.kinds[3].normal->path, builtin + "nvo/flick.png");
  // The fallback goes picture by picture: flick.png is replaced, while the skin's own flickm.png
  // stays in use.
  EXPECT_EQ(card.kinds[3].multiple->path, folder + "flickm.png");
  EXPECT_EQ(card.kinds[4].multiple->path, builtin + "nvo/dragm.png");
  EXPECT_FALSE(card.kinds[1].normal_fallback);
}

TEST_F(SkinPageTest, PreviewScaleComesFromTheNormalImageWidth) {
  std::string folder = add_skin("small", R"({"effect_grid": [1, 1]})", "100x30");
  dir.write(rel(folder + "tapm.png"), "150x30");
  dir.write(rel(folder + "flick.png"), "400x30");
  auto card = page.load_texture(folder);
  // The scale brings the normal image to 200 px: 200 / 100 = 2 for tap, although tapm is 150 wide,
  // and 200 / 400 = 0.5 for flick.
  EXPECT_DOUBLE_EQ(card.kinds[1].scale, 2.0);  // both tap images use the normal's scale
  EXPECT_DOUBLE_EQ(card.kinds[3].scale, 0.5);
  // A fallback normal image sets the scale by its own width.
  fs::remove(folder + "drag.png");
  EXPECT_DOUBLE_EQ(page.load_texture(folder).kinds[4].scale, 2.0);
}

TEST(SkinHoldPreview, BandsFollowTheCutsAndMeetTheirNeighbours) {
  // 100 px wide holds at s = 2: a 200 px hold cut [40, 48], a 240 px multi-hit one cut [54, 76].
  auto p = shell::assemble_holds(200, {40, 48}, 240, {54, 76}, 2);
  // The span runs from -200 to 200. At scale 2 the normal tail is 80 high and the head 96, which
  // leaves 224 for the body: its 112 rows are stretched by 2, the 110 rows of the multi-hit body
  // by about 2.04.
  const auto& n = p.normal;
  const auto& m = p.multiple;
  EXPECT_DOUBLE_EQ(n.tail.center_y, -200 + 40);
  EXPECT_DOUBLE_EQ(n.head.center_y, 200 - 48);
  EXPECT_DOUBLE_EQ(n.body.scale_y, (400 - 88 * 2) / 112.0);
  EXPECT_DOUBLE_EQ(m.body.scale_y, (400 - 88 * 2) / 110.0);
  // The multi-hit tail ends where the normal one does, at -120. It is 108 high, so its centre is
  // -174 and its top, -228, sticks out of the span; the head sticks out below in the same way.
  EXPECT_DOUBLE_EQ(m.tail.center_y, -200 + 80 - 54);
  EXPECT_DOUBLE_EQ(m.head.center_y, 200 - 96 + 76);
  // The three normal bands fill the span; the multi-hit ones meet the normal edges.
  EXPECT_DOUBLE_EQ(n.tail.top(), -200);
  EXPECT_DOUBLE_EQ(n.tail.bottom(), n.body.top());
  EXPECT_DOUBLE_EQ(n.body.bottom(), n.head.top());
  EXPECT_DOUBLE_EQ(n.head.bottom(), 200);
  EXPECT_DOUBLE_EQ(m.tail.bottom(), n.tail.bottom());
  EXPECT_DOUBLE_EQ(m.head.top(), n.head.top());
  EXPECT_DOUBLE_EQ(m.body.height(), n.body.height());
  EXPECT_DOUBLE_EQ(m.body.center_y, n.body.center_y);
  EXPECT_EQ(n.head.row0, 152);
  EXPECT_EQ(m.body.row1, 240 - 76);
}

TEST(SkinHoldPreview, DegenerateCutsStayFinite) {
  struct Case {
    double h;
    play::HoldCuts a;
    double s;
  } cases[] = {
      {200, {0, 200}, 1},                          // no hold_atlas: all head, no body rows
      {200, {150, 150}, 1},                        // cuts overlapping: clamped into the image
      {200, {-5, 20}, 1},   {300, {100, 100}, 4},  // tail and head taller than the span
      {0, {0, 0}, 1},                              // no image
  };
  for (const auto& c : cases) {
    auto p = shell::assemble_holds(c.h, c.a, c.h, c.a, c.s);
    for (const auto* b : {&p.normal.tail, &p.normal.body, &p.normal.head, &p.multiple.body}) {
      // A body without rows would divide by zero, and at scale 4 two cuts of 100 rows need 800 of
      // the 400 px span. The results must still be finite, ordered and not negative.
      EXPECT_TRUE(std::isfinite(b->scale_y) && std::isfinite(b->center_y)) << c.h << " " << c.s;
      EXPECT_GE(b->row0, 0);
      EXPECT_LE(b->row0, b->row1);
      EXPECT_LE(b->row1, std::max(c.h, 0.0));
      EXPECT_GE(b->height(), 0);
    }
  }
}

TEST_F(SkinPageTest, HoldCutsAsTheLoaderTakesThem) {
  std::string folder =
      add_skin("holds", R"({"effect_grid": [1, 1], "hold_atlas_mh": [3, 4]})", "100x300");
  auto card = page.load_texture(folder);
  EXPECT_EQ(card.hold_cuts, (play::HoldCuts{0, 300}));  // absent: the whole image is the head
  EXPECT_EQ(card.hold_cuts_mh, (play::HoldCuts{3, 4}));
  // With the cuts {0, 300} no rows are left for the body, so its scale is 0 instead of a division
  // by zero.
  EXPECT_DOUBLE_EQ(card.holds.normal.body.scale_y, 0);
  // A failed multi-hit hold shows the default image cut as the default pack cuts it.
  fs::remove(folder + "holdm.png");
  card = page.load_texture(folder);
  // The skin's own {3, 4} belongs to the picture that is gone. Cuts and picture change together,
  // hence row1 of 240, the height of the default holdm.png.
  EXPECT_EQ(card.hold_cuts_mh, (play::HoldCuts{54, 76}));
  EXPECT_DOUBLE_EQ(card.holds.multiple.head.row1, 240);
  EXPECT_EQ(card.hold_cuts, (play::HoldCuts{0, 300}));
}

TEST_F(SkinPageTest, UseLoadsTheSkinSavesItAndMarksTheCard) {
  std::string good = add_skin("good", R"({"effect_grid": [1, 1]})");
  // This skin still gets a card, at index 2, but the missing effect_grid makes use() refuse it.
  add_skin("no_grid", R"({"name": "x"})");
  page.load_cards();
  ASSERT_EQ(page.cards().size(), 3u);
  EXPECT_TRUE(page.is_current(0));
  ASSERT_TRUE(page.use(1));
  EXPECT_EQ(Skins.current_res_pack, good);
  EXPECT_TRUE(page.is_current(1));
  EXPECT_FALSE(page.is_current(0));
  EXPECT_NE(slurp(Path.options_file()).find(good), std::string::npos);
  EXPECT_DOUBLE_EQ(Skins.base_size[1], 2.0);
  // A pack the loader refuses changes nothing and says why.
  EXPECT_FALSE(page.use(2));
  EXPECT_EQ(Skins.current_res_pack, good);
  EXPECT_TRUE(page.is_current(1));
  EXPECT_EQ(DebugLayer.all.front().type, "error");
  EXPECT_NE(DebugLayer.all.front().text.find("effect_grid"), std::string::npos);
}

TEST_F(SkinPageTest, ImportThroughTheChooserRebuildsTheList) {
  std::string good = zip("neon.zip", {{"data.json", R"({"name": "霓虹", "effect_grid": [1, 1]})"},
                                      {"tap.png", "100x40"}});
  std::string chart = zip("song.nvo", {{".editor", "{}"}, {"data.json", "{}"}});
  std::string title;
  std::vector<std::string> answer;
  // Stands in for the chooser and answers at once, inside import_skin. An empty answer is a
  // cancelled choice.
  page.choose_files = [&](const std::string& t, std::function<void(std::vector<std::string>)> a) {
    title = t;
    a(answer);
  };
  page.load_cards();
  // Cancelled: the list is still rebuilt.
  add_skin("later", R"({"effect_grid": [1, 1]})");
  page.import_skin();
  EXPECT_EQ(title, "选择皮肤文件");
  EXPECT_EQ(page.cards().size(), 2u);
  // The chart comes first to show that refusing it does not keep the skin after it from being
  // imported.
  answer = {chart, good};
  DebugLayer.reset();
  page.import_skin();
  ASSERT_EQ(page.cards().size(), 3u);
  EXPECT_EQ(page.cards()[2].folder, imported + "neon/");
  EXPECT_EQ(page.cards()[2].name, "霓虹");
  auto t = texts();
  // Looked up rather than compared as a whole list, because neon.zip holds just one picture and
  // warnings about its card may stand among the messages.
  EXPECT_NE(std::find(t.begin(), t.end(), "error:请导入皮肤而不是谱面喵～"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), ":导入了neon.zip喵~"), t.end());
}

TEST_F(SkinPageTest, TemplateExportReportsWhatHappened) {
  ASSERT_TRUE(page.export_ex());
  EXPECT_TRUE(fs::exists(Path.storage_root + "NVODEFAULTSKIN.zip"));
  EXPECT_EQ(DebugLayer.all.front().text, "皮肤模板已被复制到" + Path.storage_root);
  // An unwritable target is a failure, not the success message.
  fs::remove(Path.storage_root + "NVODEFAULTSKIN.zip");
  // A folder with something in it now holds the archive's name, so no file can be put there.
  fs::create_directories(Path.storage_root + "NVODEFAULTSKIN.zip/x");
  EXPECT_FALSE(page.export_ex());
  EXPECT_EQ(DebugLayer.all.front().type, "error");
}
