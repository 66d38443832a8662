/*
 * Drives create_chart with small files in a temp folder and reads the results back from disk. Each
 * test builds its own Fixture, fills a form with name, ID, song path and picture path, and passes
 * it on with the charts folder. A refusal is checked by its message and by what is absent or
 * unchanged on disk. An accepted form is checked by the files in the folder named after its ID.
 */
#include "shell/new_chart.h"

#include <gtest/gtest.h>

#include "core/chart_file.h"
#include "shell/library.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace shell;
using nlohmann::json;

namespace {

struct Fixture {
  // dir stays first: the initializers below use it, and members are initialised in declaration
  // order.
  TempDir dir;
  std::string charts = dir.str() + "data/charts/";
  // Both sources end in .bin, so the .mp3 and .png names expected later cannot come from the
  // source file names.
  std::string song = dir.write("in/song.bin", "ID3\x03rest-of-song");
  std::string pic = dir.write("in/pic.bin", "\x89PNG\r\n\x1a\n....");
};

}  // namespace

TEST(NewChart, ValidationStopsAtFirstRuleAndWritesNothing) {
  Fixture f;
  struct Case {
    NewChartForm form;
    std::string message, type;
  } cases[] = {
      {{"", "", f.song, f.pic}, "名称不可为空", "error"},
      {{"n", "", f.song, f.pic}, "ID不可为空", "error"},
      {{"n", "x", f.dir.str() + "nope.mp3", f.dir.str() + "nope.png"},
       "找不到文件: " + f.dir.str() + "nope.mp3",
       ""},
      {{"n", "x", f.song, f.dir.str() + "in"}, "找不到文件: " + f.dir.str() + "in", ""},
      {{"n", "../evil", f.song, f.pic}, "ID不能包含 / 或 \\，也不能是 . 或 ..", "error"},
      {{"n", "..", f.song, f.pic}, "ID不能包含 / 或 \\，也不能是 . 或 ..", "error"},
  };
  for (const auto& c : cases) {
    auto r = create_chart(c.form, f.charts);
    EXPECT_FALSE(r.ok);
    // A form that breaks several rules gets the message of the earliest: with name and ID both
    // empty the name is reported, with both files absent the song.
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.type, c.type);
  }
  // charts lies under data, so this also covers data/evil, the folder "../evil" would lead to.
  EXPECT_FALSE(fs::exists(f.dir.path / "data"));
  EXPECT_FALSE(fs::exists(f.dir.path / "evil"));
}

TEST(NewChart, CreatesTheFiveFilesAndIsListed) {
  Fixture f;
  auto r = create_chart({"我的谱面", "mine", f.song, f.pic}, f.charts);
  ASSERT_TRUE(r.ok) << r.message;
  fs::path folder = f.charts + "mine";
  json data = json::parse(slurp(folder / "data.json"));
  EXPECT_EQ(data["name"], "我的谱面");
  EXPECT_EQ(data["id"], "mine");
  EXPECT_EQ(data["song"], "mine.mp3");
  EXPECT_EQ(data["illustration"], "mine.png");
  EXPECT_EQ(data["chart"], "mine.json");
  EXPECT_EQ(data["level"], "SP Lv.?");
  EXPECT_EQ(slurp(folder / "mine.mp3"), slurp(f.song));
  EXPECT_EQ(slurp(folder / "mine.png"), slurp(f.pic));
  json chart = json::parse(slurp(folder / "mine.json"));
  EXPECT_EQ(chart, core::new_chart_template());
  EXPECT_EQ(chart["version"], "0.9");
  EXPECT_EQ(chart["bpm_list"][0][1], 120.0);
  EXPECT_EQ(chart["lines_list"][0]["layers"][0]["speed"][0]["start_value"], 0);
  EXPECT_EQ(json::parse(slurp(folder / ".editor"))["group"], "Default");
  // Tab indentation, as every chart file.
  EXPECT_NE(slurp(folder / "data.json").find("\n\t\"artist\""), std::string::npos);
  auto listed = load_charts(f.charts);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "我的谱面");
}

TEST(NewChart, ATempoTakenFromTheFinderGoesIntoTheChartAndItsOffset) {
  Fixture f;
  NewChartForm form{"快歌", "fast", f.song, f.pic};
  // The two values part ways: 128 lands in the first bpm_list entry of fast.json, 237 in the
  // offset of data.json.
  form.bpm = 128;
  form.offset_ms = 237;
  auto r = create_chart(form, f.charts);
  ASSERT_TRUE(r.ok) << r.message;
  const fs::path folder = f.charts + "fast";
  EXPECT_EQ(json::parse(slurp(folder / "fast.json"))["bpm_list"][0][1], 128.0);
  EXPECT_EQ(json::parse(slurp(folder / "data.json"))["offset"], 237.0);
}

TEST(NewChart, NeverReplacesAnExistingChart) {
  Fixture f;
  ASSERT_TRUE(create_chart({"first", "same", f.song, f.pic}, f.charts).ok);
  std::string before = slurp(f.charts + "same/data.json");
  auto r = create_chart({"second", "same", f.song, f.pic}, f.charts);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.type, "error");
  EXPECT_NE(r.message.find("same"), std::string::npos);
  EXPECT_EQ(slurp(f.charts + "same/data.json"), before);
}

TEST(NewChart, FlacIsTakenButUnknownOrSwappedFilesAreRefused) {
  Fixture f;
  std::string flac = f.dir.write("in/a.flac", "fLaC....");
  ASSERT_TRUE(create_chart({"n", "flac", flac, f.pic}, f.charts).ok);
  EXPECT_TRUE(fs::exists(f.charts + "flac/flac.flac"));

  // The name says picture but the bytes do not, so this must be refused by content.
  std::string odd = f.dir.write("in/b.png", "not a picture");
  std::string empty = f.dir.write("in/empty.mp3", "");
  struct Case {
    // names is the path the refusal must mention, such as the song's in the last case, where the
    // picture is fine.
    std::string song, pic, names;
  } cases[] = {
      {odd, f.pic, odd},         // song of no known type
      {f.song, odd, odd},        // picture of no known type
      {f.pic, f.pic, f.pic},     // a picture chosen as the song
      {f.song, f.song, f.song},  // a song chosen as the picture
      {empty, f.pic, empty},
  };
  for (const auto& c : cases) {
    // The cases share one ID, so a folder left behind by one would make the next fail for a taken
    // ID instead of its file.
    auto r = create_chart({"n", "odd", c.song, c.pic}, f.charts);
    EXPECT_FALSE(r.ok) << c.song << " " << c.pic;
    EXPECT_EQ(r.type, "error");
    EXPECT_NE(r.message.find(c.names), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(f.charts + "odd")) << r.message;
  }
}
