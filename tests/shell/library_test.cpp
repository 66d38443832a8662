/*
 * Checks the chart list against real folders: the file tests build a tree of charts in a temporary
 * directory, list, copy or delete in it, and look at the disk again. Copying and deleting report
 * through a result whose ok flag says whether they succeeded, with the new folder or an error
 * beside it. Listing goes by the data.json in each folder, so what a copy or delete left behind
 * can be checked through the list too. The page strip needs no files; its time passes only through
 * advance().
 */
#include "shell/library.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace shell;

namespace {

// The name is pasted in unescaped, so it must not contain quotes or backslashes.
std::string info(const std::string& name) {
  return R"({"name": ")" + name + R"(", "artist": "a"})";
}

std::vector<std::string> names(const std::vector<ChartEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(Library, NaturalCaseBlindOrder) {
  struct Case {
    std::string a, b;
    bool less;
  } cases[] = {
      {"a2", "A10", true},
      {"A10", "b", true},
      {"a10", "a2", false},
      {"x", "x1", true},
      {"x01", "x2", true},
      {"Abc", "abd", true},
      {"99999999999999999999", "100000000000000000000", true},
  };
  // Runs of digits compare as numbers: a10 comes after a2 because 10 is more than 2. The last pair
  // has 20 and 21 digits, more than a 64-bit integer holds, so converting the runs to integers
  // would not do.
  for (const auto& c : cases) EXPECT_EQ(natural_less(c.a, c.b), c.less) << c.a << " " << c.b;
}

TEST(Library, ListsValidFoldersSortedAndSkipsBrokenOnes) {
  TempDir d;
  d.write("charts/1/data.json", info("b"));
  d.write("charts/2/data.json", info("A10"));
  d.write("charts/3/data.json", info("a2"));
  d.write("charts/broken/data.json", "{\"name\": ");
  d.write("charts/list/data.json", "[1, 2]");
  d.write("charts/none/song.mp3", "x");
  d.write("charts/plain/data.json", "{}");
  d.write("charts/stray.json", info("file, not folder"));
  auto list = load_charts(d.str() + "charts/");
  // Order follows the name and not the folder: folder 1 holds b and comes third. An empty object
  // still counts as a chart and gets the placeholder name, while broken JSON, an array, a folder
  // without data.json and a loose file are passed over.
  EXPECT_EQ(names(list), (std::vector<std::string>{"a2", "A10", "b", "Unknow"}));
  EXPECT_EQ(list[0].artist_text, "作曲: a");
  EXPECT_EQ(list[0].charter_text, "作谱: Unknow");
  EXPECT_EQ(list[3].illustration, "Unknow");
  EXPECT_EQ(list[3].file, "plain");
  EXPECT_TRUE(load_charts(d.str() + "missing/").empty());
}

TEST(Library, CopyAddsCopySuffixAndKeepsHiddenFilesAndSubFolders) {
  TempDir d;
  d.write("charts/x/data.json", info("x"));
  d.write("charts/x/.editor", "{}");
  d.write("charts/x/img/deep/line.png", "texture");
  auto r1 = copy_chart(d.str() + "charts/x");
  // Copies x again, not the copy; x_Copy is taken, so the suffix is added once more.
  auto r2 = copy_chart(d.str() + "charts/x");
  ASSERT_TRUE(r1.ok && r2.ok);
  EXPECT_EQ(r1.folder, d.str() + "charts/x_Copy");
  EXPECT_EQ(r2.folder, d.str() + "charts/x_Copy_Copy");
  EXPECT_EQ(slurp(d.path / "charts/x_Copy/.editor"), "{}");
  EXPECT_EQ(slurp(d.path / "charts/x_Copy/img/deep/line.png"), "texture");
  // A copy keeps the name inside its data.json, hence three times x.
  EXPECT_EQ(names(load_charts(d.str() + "charts/")), (std::vector<std::string>{"x", "x", "x"}));
  // Nothing of the staging left behind.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(d.path / "charts")) ++entries;
  EXPECT_EQ(entries, 3);
}

TEST(Library, KeptVersionsStayWithTheirChartOnCopyAndGoWithItOnDelete) {
  TempDir d;
  d.write("charts/x/data.json", info("x"));
  d.write("charts/x/.orvalith-keep/recovery.json", "{}");
  d.write("charts/x/.orvalith-keep/versions/20260101-000000-000/data.json", info("old"));
  auto copy = copy_chart(d.str() + "charts/x");
  ASSERT_TRUE(copy.ok);
  EXPECT_TRUE(fs::exists(d.path / "charts/x_Copy/data.json"));
  // The copy starts without the original's kept versions.
  EXPECT_FALSE(fs::exists(d.path / "charts/x_Copy/.orvalith-keep"));
  EXPECT_EQ(names(load_charts(d.str() + "charts/")), (std::vector<std::string>{"x", "x"}));
  // The kept versions sit in a sub-folder, yet they do not hold the chart's folder back the way
  // other sub-folders do.
  EXPECT_TRUE(delete_chart(d.str() + "charts/x").ok);
  EXPECT_FALSE(fs::exists(d.path / "charts/x"));
}

TEST(Library, DeleteAndCopyNeverFollowALinkOutOfTheChartFolder) {
  TempDir d;
  d.write("elsewhere/data.json", info("far"));
  d.write("elsewhere/precious.txt", "keep me");
  fs::create_directories(d.path / "charts");
  fs::create_directory_symlink(d.path / "elsewhere", d.path / "charts/linked");
  // The chart folder is a link: only the link goes.
  EXPECT_TRUE(delete_chart(d.str() + "charts/linked").ok);
  // symlink_status looks at the link itself; a plain exists() would follow it and also say no for
  // a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(d.path / "charts/linked")));
  EXPECT_EQ(slurp(d.path / "elsewhere/precious.txt"), "keep me");
  EXPECT_TRUE(fs::exists(d.path / "elsewhere/data.json"));

  // Links inside: a file link is removed as a link; a copy takes a link to a file inside as that
  // file and refuses one that leads outside, leaving nothing.
  d.write("charts/x/data.json", info("x"));
  d.write("charts/x/song.ogg", "song");
  // A relative target is resolved from the link's own folder, so this one stays inside the chart.
  fs::create_symlink("song.ogg", d.path / "charts/x/alias.ogg");
  auto copy = copy_chart(d.str() + "charts/x");
  ASSERT_TRUE(copy.ok) << copy.message;
  EXPECT_EQ(slurp(d.path / "charts/x_Copy/alias.ogg"), "song");
  EXPECT_FALSE(fs::is_symlink(d.path / "charts/x_Copy/alias.ogg"));
  for (const char* outside : {"out.txt", "outdir"}) {
    fs::path link = d.path / "charts/x" / outside;
    if (std::string(outside) == "out.txt")
      fs::create_symlink(d.path / "elsewhere/precious.txt", link);
    else
      fs::create_directory_symlink(d.path / "elsewhere", link);
    auto refused = copy_chart(d.str() + "charts/x");
    EXPECT_FALSE(refused.ok) << outside;
    // The message has to name the entry that caused the refusal.
    EXPECT_NE(refused.message.find(outside), std::string::npos) << refused.message;
    // x_Copy exists already, so this is the name the refused copy would have taken.
    EXPECT_FALSE(fs::exists(d.path / "charts/x_Copy_Copy"));
    // Removed so that the next round is refused for its own link and not for this one.
    fs::remove(link);
  }
  fs::create_symlink(d.path / "elsewhere/precious.txt", d.path / "charts/x/out.txt");
  EXPECT_TRUE(delete_chart(d.str() + "charts/x").ok);
  EXPECT_FALSE(fs::exists(d.path / "charts/x"));
  EXPECT_EQ(slurp(d.path / "elsewhere/precious.txt"), "keep me");
  // The chart left over is x_Copy, which still carries the name x.
  EXPECT_EQ(names(load_charts(d.str() + "charts/")), (std::vector<std::string>{"x"}));
}

TEST(Library, DeleteRemovesHiddenFilesAndReportsMissingFolders) {
  TempDir d;
  d.write("charts/x/data.json", info("x"));
  d.write("charts/x/.editor", "{}");
  d.write("charts/y/data.json", info("y"));
  d.write("charts/y/lines/line.png", "img");
  EXPECT_TRUE(delete_chart(d.str() + "charts/x").ok);
  EXPECT_FALSE(fs::exists(d.path / "charts/x"));
  // A chart holding a sub-folder keeps the folder but is no longer listed.
  EXPECT_TRUE(delete_chart(d.str() + "charts/y").ok);
  // Deleting succeeds although the sub-folder stays; with data.json gone, the folder no longer
  // counts as a chart.
  EXPECT_TRUE(fs::exists(d.path / "charts/y/lines/line.png"));
  EXPECT_TRUE(load_charts(d.str() + "charts/").empty());

  auto gone = delete_chart(d.str() + "charts/x");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.type, "error");
  EXPECT_FALSE(copy_chart(d.str() + "charts/x").ok);
}

TEST(PageStrip, IgnoresPressesWhileAnimatingAndFlagsLeavingSettings) {
  PageStrip s(4);
  // Starts as true so that the first accepted press has to clear it.
  bool left = true;
  EXPECT_FALSE(s.press(0, &left));  // the page shown
  EXPECT_TRUE(s.press(2, &left));
  EXPECT_FALSE(left);
  EXPECT_FALSE(s.press(1, &left));  // mid-animation
  EXPECT_EQ(s.current(), 2);
  s.advance(0.15);
  // Halfway through, both pages are placed at once and cross-fade, so their opacities add up to
  // one.
  auto in = s.placement(2), out = s.placement(0);
  EXPECT_GT(in.x, 0);  // coming from the right
  EXPECT_LT(out.x, 0);
  EXPECT_NEAR(in.opacity + out.opacity, 1.0, 1e-5);
  // Brings the total to 0.35 seconds, past the end of the slide, after which presses count again.
  s.advance(0.2);
  EXPECT_FALSE(s.animating());
  EXPECT_FALSE(s.placement(0).visible);
  EXPECT_TRUE(s.press(1, &left));
  EXPECT_TRUE(left);               // left the settings page
  EXPECT_LT(s.placement(1).x, 0);  // moving left: new page comes from the left
}
