// Chart packages through real zip archives: export, import, repair, skins and the template.
#include "packages/packages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "core/play_scene.h"
#include "platform/zip_archive.h"

namespace fs = std::filesystem;
using core::Json;

namespace {

struct Msg {
  std::string text, type;
};

// Gives a test its own storage root with the data folder and an empty chart library inside it, and
// an assets path that is not created. The sink records what the package functions say, in order,
// so a test can check both the result and what the user was told. Files are built with the helpers
// below, and the whole tree is deleted afterwards.
class Packages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; a leftover tree of the same name is
    // removed first.
    root = fs::temp_directory_path() /
           ("orvalith_pkg_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "storage" / ".Orvalith" / "charts");
    env.storage_root = (root / "storage").string() + "/";
    env.data_dir = env.storage_root + ".Orvalith/";
    env.assets_dir = (root / "assets").string() + "/";
    sink = [this](const std::string& t, const std::string& ty) { msgs.push_back({t, ty}); };
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it. Binary mode keeps "\r\n" and zero bytes as given.
    std::ofstream(p, std::ios::binary) << data;
  }
  static std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // A zip with exactly these raw entry names (libzip stores unsafe ones as they are).
  std::string raw_zip(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = (root / name).string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [n, d] : entries) {
      // A name ending in a slash is stored as a folder entry, without data.
      if (!n.empty() && n.back() == '/') {
        zip_dir_add(z, n.c_str(), 0);
        continue;
      }
      // The last argument hands the buffer to libzip, which releases it with free, so it must come
      // from malloc; strdup provides that. The bytes are read when the archive is closed, after
      // this loop has ended.
      zip_source_t* s = zip_source_buffer(z, strdup(d.c_str()), d.size(), 1);
      zip_file_add(z, n.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    return path;
  }
  // Names come back sorted, so comparisons do not depend on the order in which an archive was
  // written.
  std::vector<std::string> entries(const std::string& zip) {
    platform::ZipReader r;
    EXPECT_TRUE(r.open(zip));
    std::vector<std::string> out;
    for (const auto& e : r.entries()) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Our chart folder: x.json chart with one line, song and illustration.
  std::string make_chart(const std::string& id) {
    // The folder, the song and the illustration are named after the id, while the chart file is
    // x.json in every such folder. The file in "sub" is referenced by nothing, and the exact entry
    // lists in the export tests show that it is not packed.
    fs::path dir = fs::path(env.data_dir) / "charts" / id;
    Json data = {
        {"name", "N"},        {"artist", "A"}, {"charter", "C"},      {"illustrator", "I"},
        {"level", "SP Lv.?"}, {"id", id},      {"song", id + ".ogg"}, {"illustration", id + ".png"},
        {"chart", "x.json"},  {"offset", 20}};
    // One line with one move event from 960 to 0 over the first beat. The start value is what the
    // conversion tests follow: 960 here is 675 in a .pez chart.
    Json line = {{"name", "l"},
                 {"texture", "line.png"},
                 {"group", "Default"},
                 {"ui_link", ""},
                 {"parent", -1},
                 {"order", 0},
                 {"cover", true},
                 {"events",
                  {{{"position_x",
                     {{{"start_time", {0, 0, 1}},
                       {"end_time", {1, 0, 1}},
                       {"start_value", 960.0},
                       {"end_value", 0},
                       {"easing_mode", 0},
                       {"easing_value", 2},
                       {"link_group", 0}}}}}}}};
    Json chart = {{"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {line}}};
    write(dir / "data.json", data.dump(1, '\t'));
    write(dir / "x.json", chart.dump(1, '\t'));
    write(dir / ".editor",
          R"({"editing": 3.5, "group": "Default", "last_edit": "2026_01_01_00_00_00"})");
    // The length is given because the text holds two zero bytes: 4 + 2 + 4 = 10. Without it the
    // string would end after "OggS".
    write(dir / (id + ".ogg"), std::string("OggS\0\0song", 10));
    write(dir / (id + ".png"), "\x89PNG");
    fs::create_directories(dir / "sub");
    write(dir / "sub" / "ignored.txt", "x");
    return dir.string();
  }
  // Looks for part of a message. The type "*" accepts any type, while an empty type matches only
  // messages sent with an empty one.
  bool said(const std::string& text, const std::string& type = "*") {
    for (const auto& m : msgs)
      if (m.text.find(text) != std::string::npos && (type == "*" || m.type == type)) return true;
    return false;
  }
  // Compares whole messages, unlike the search above, so it can tell how often one exact message
  // was sent.
  int count(const std::string& text) {
    int n = 0;
    for (const auto& m : msgs) n += m.text == text;
    return n;
  }
  std::vector<std::string> chart_folders() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(fs::path(env.data_dir) / "charts"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root;
  packages::Env env;
  std::vector<Msg> msgs;
  packages::MessageSink sink;
};

}  // namespace

TEST_F(Packages, LeftoversOfAKilledWriterGoBeforeTheNextWriteThere) {
  // The child ends at once and is waited for, so its id belongs to a process that no longer runs.
  // Files named after it count as left by a dead writer; the id of a running process would not do
  // here.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".orvtmp-" + std::to_string(child) + "-";
  std::string dir = make_chart("left");
  fs::path data = env.data_dir, out = root / "storage" / "out";
  // An import, an export and a save killed part-way, in the older naming and ours.
  write(data / ".tmp/work-123/big.ogg", "partial");
  write(data / ".tmp" / (dead + "aaaaaa") / "x.json", "partial");
  write(out / "left.pez.tmp42", "partial");
  write(out / (dead + "bbbbbb"), "partial");
  // Ends in ".tmp" without a number, so it is a user's file and must survive the clean-up.
  write(out / "keep.tmp", "not ours");
  write(fs::path(dir) / "x.json.tmp77", "partial");
  write(fs::path(dir) / (dead + "cccccc"), "partial");

  // The export clears the folder it writes to: both partial files there go, and only its own
  // package is added.
  ASSERT_TRUE(packages::export_chart(env, dir, "out/", 1, sink).ok);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.tmp", "left.pez"}));
  ASSERT_TRUE(packages::import_packages(env, {(out / "left.pez").string()}, sink)[0].ok);
  // The import works in this folder, so it removes the old work in it and then the folder itself.
  EXPECT_FALSE(fs::exists(data / ".tmp"));

  // The sweep at start-up goes into the chart folders as well, and must leave the real x.json
  // beside the leftovers.
  packages::remove_leftovers(env.data_dir);  // as at start-up
  EXPECT_FALSE(fs::exists(fs::path(dir) / "x.json.tmp77"));
  EXPECT_FALSE(fs::exists(fs::path(dir) / (dead + "cccccc")));
  EXPECT_TRUE(fs::exists(fs::path(dir) / "x.json"));
}

TEST_F(Packages, ExportPathCompletion) {
  const std::string s = "/storage/emulated/0/";
  // A last part with a dot is taken as a file name and kept, even if its ending does not fit the
  // format, as with "out.zip". Otherwise the path is a folder and gets the chart's name plus .nvo
  // for format 0 or .pez for format 1. A dot in an earlier part, as in "a/b.v2/x", does not count.
  // Relative paths go under the storage root.
  struct Case {
    const char* in;
    int format;
    std::string out;
  } cases[] = {{"", 0, s + "c.nvo"},
               {"Download", 0, s + "Download/c.nvo"},
               {"Download/", 1, s + "Download/c.pez"},
               {"out.zip", 0, s + "out.zip"},
               {"/storage/emulated/0/a/b.v2/x", 1, s + "a/b.v2/x/c.pez"},
               {"/Music/", 0, "/Music/c.nvo"},  // absolute: as it stands
               {"/proc/nope", 1, "/proc/nope/c.pez"}};
  for (const auto& c : cases)
    EXPECT_EQ(packages::complete_export_path(s, c.in, "c", c.format), c.out) << c.in;
}

TEST_F(Packages, NvoExportHoldsEveryFileAndWarns) {
  std::string dir = make_chart("song1");
  auto r = packages::export_chart(env, dir, "out/", 0, sink);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.target, env.storage_root + "out/song1.nvo");
  EXPECT_EQ(entries(r.target),
            (std::vector<std::string>{".editor", "data.json", "song1.ogg", "song1.png", "x.json"}));
  EXPECT_TRUE(said("NVO格式文件可能不被模拟器支持", "warn"));
  EXPECT_FALSE(said("NVO格式文件可能不被模拟器支持", "error"));

  // Export to a place that cannot be written: a failure, and said so.
  write(root / "storage" / "blocker", "file");
  msgs.clear();
  auto bad = packages::export_chart(env, dir, "blocker/x.nvo", 0, sink);
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(said("导出失败", "error"));
  // A chart folder that does not exist fails as well, instead of giving an empty package.
  auto gone = packages::export_chart(env, dir + "_missing", "", 0, sink);
  EXPECT_FALSE(gone.ok);
  // A package written over one of the chart's own files would destroy it.
  std::string before = read(fs::path(dir) / "x.json");
  EXPECT_FALSE(packages::export_chart(env, dir, dir + "/x.json", 0, sink).ok);
  EXPECT_EQ(read(fs::path(dir) / "x.json"), before);
}

TEST_F(Packages, ExportNeverReplacesLibraryFilesAndAsksForOthers) {
  std::string a = make_chart("A");
  std::string b = make_chart("B");
  const std::string b_data = read(fs::path(b) / "data.json");
  // Another chart's file, directly or through a link, is never replaced, not even when asked.
  fs::create_symlink(fs::path(b) / "data.json", root / "storage" / "link.pez");
  for (const std::string& target : {b + "/data.json", env.storage_root + "link.pez"}) {
    for (bool replace : {false, true}) {
      msgs.clear();
      auto r = packages::export_chart(env, a, target, 1, sink, replace);
      EXPECT_FALSE(r.ok) << target;
      // "Exists" would make the caller ask whether to replace the file. Here no answer could allow
      // it, so the export must be a plain refusal with an error.
      EXPECT_FALSE(r.exists) << target;
      EXPECT_TRUE(said("谱面库", "error")) << target;
    }
  }
  EXPECT_EQ(read(fs::path(b) / "data.json"), b_data);
  // Any other existing file: left alone and reported as existing until replace is given.
  write(root / "storage" / "old.pez", "keep me");
  msgs.clear();
  auto ask = packages::export_chart(env, a, "old.pez", 1, sink);
  EXPECT_FALSE(ask.ok);
  EXPECT_TRUE(ask.exists);
  // Nothing is said yet, since the file being there is a question for the user and not an error.
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(read(root / "storage" / "old.pez"), "keep me");
  auto yes = packages::export_chart(env, a, "old.pez", 1, sink, true);
  ASSERT_TRUE(yes.ok) << yes.error;
  // The new archive has just the four files of a .pez package, so the old content was replaced and
  // not added to.
  EXPECT_EQ(entries(yes.target),
            (std::vector<std::string>{"A.ogg", "A.png", "info.txt", "x.json"}));
}

TEST_F(Packages, PezExportConvertsTheChart) {
  std::string dir = make_chart("song2");
  auto r = packages::export_chart(env, dir, "p.pez", 1, sink);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(entries(r.target),
            (std::vector<std::string>{"info.txt", "song2.ogg", "song2.png", "x.json"}));
  EXPECT_FALSE(said("NVO"));
  platform::ZipReader z;
  ASSERT_TRUE(z.open(r.target));
  Json rpe = Json::parse(*z.read(z.find("x.json")));
  // The two formats measure the width in different units: 960 * 675 / 960 = 675.
  EXPECT_EQ(rpe["judgeLineList"][0]["eventLayers"][0]["moveXEvents"][0]["start"], 675.0);
  EXPECT_EQ(rpe["META"]["offset"], 20);
  std::string info = *z.read(z.find("info.txt"));
  // The first 14 characters are "#" and its line break, 2, plus "Composer: A" and its line break,
  // 12. The exact start fixes the order of the first field.
  EXPECT_EQ(info.substr(0, 14), "#\nComposer: A\n");
  // The time comes from "editing" in the chart's .editor file.
  EXPECT_NE(info.find("\nEditTime: 3.5\n"), std::string::npos);
  EXPECT_NE(info.find("\nGroup: Default"), std::string::npos);
  EXPECT_NE(info.back(), '\n');
}

TEST_F(Packages, ExportPacksLineTexturesInSubFoldersAndReportsMissingOnes) {
  std::string dir = make_chart("tex");
  Json chart = Json::parse(read(fs::path(dir) / "x.json"));
  Json line = chart["lines_list"][0];
  // Four more lines: one texture used twice, one that is missing, and one whose path leaves the
  // chart folder.
  for (const char* t : {"img/glow.png", "img/gone.png", "../outside.png", "img/glow.png"}) {
    line["texture"] = t;
    chart["lines_list"].push_back(line);
  }
  write(fs::path(dir) / "x.json", chart.dump(1, '\t'));
  write(fs::path(dir) / "img" / "glow.png", "glow");
  // The file outside really exists, so its absence from the package shows that the path was
  // refused, not that nothing was found.
  write(root / "storage" / ".Orvalith" / "charts" / "outside.png", "not ours");
  fs::remove(fs::path(dir) / "tex.png");
  for (int format : {0, 1}) {
    auto r = packages::export_chart(env, dir, format ? "t.pez" : "t.nvo", format, sink);
    ASSERT_TRUE(r.ok) << r.error;
    auto names = entries(r.target);
    // Two lines share this texture, yet the package must hold it once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "img/glow.png"), 1) << format;
    EXPECT_EQ(std::count(names.begin(), names.end(), "outside.png"), 0) << format;
    // The export still succeeds without these files, but its report has to name them: a texture,
    // the illustration and the path outside the folder.
    for (const char* missing : {"img/gone.png", "tex.png", "../outside.png"}) {
      bool found = false;
      for (const auto& l : r.report.lines()) found |= l.find(missing) != std::string::npos;
      EXPECT_TRUE(found) << format << " " << missing << "\n" << r.report.text();
    }
  }
  // The package brings the texture back in its folder; repair reports what is missing.
  auto got = packages::import_packages(env, {env.storage_root + "t.pez"}, sink);
  ASSERT_TRUE(got[0].ok);
  EXPECT_EQ(read(fs::path(got[0].folder) / "img" / "glow.png"), "glow");
  // The missing texture was not in the package either, so repair has to notice it again from the
  // converted chart's own folder.
  auto rep = packages::repair_folder(got[0].folder, sink);
  ASSERT_TRUE(rep.converted) << rep.error;
  bool gone = false;
  for (const auto& l : rep.report.lines()) gone |= l.find("img/gone.png") != std::string::npos;
  EXPECT_TRUE(gone) << rep.report.text();
}

TEST_F(Packages, ImportRepairAndListTheLibrary) {
  // Export as .pez, import it twice, repair both.
  std::string dir = make_chart("orig");
  auto r = packages::export_chart(env, dir, "My Chart.pez", 1, sink);
  ASSERT_TRUE(r.ok);
  // The original goes, so the library holds just the two imports when their names and the repair
  // count are checked.
  fs::remove_all(dir);
  std::vector<packages::ImportResult> got;
  std::vector<std::pair<size_t, size_t>> progress;
  // The same package is given twice, so the second copy meets a folder of its name and gets "_1".
  got = packages::import_packages(env, {r.target, r.target}, sink,
                                  [&](size_t d, size_t t) { progress.emplace_back(d, t); });
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].ok && got[1].ok);
  EXPECT_TRUE(got[0].pez);
  // The folder is named after the package file, not after the chart's id "orig".
  EXPECT_EQ(got[0].folder, env.data_dir + "charts/My Chart");
  EXPECT_EQ(got[1].folder, env.data_dir + "charts/My Chart_1");
  EXPECT_TRUE(got[1].renamed);
  EXPECT_TRUE(said("已导入为My Chart_1", "warn"));
  EXPECT_EQ(count("导入的谱面为pez格式，需要进行格式转换，点击谱面库右下角进行转换"), 2);
  // Progress is reported once before the first package and once after each, so two packages give
  // three calls.
  EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(chart_folders(), (std::vector<std::string>{"My Chart", "My Chart_1"}));

  msgs.clear();
  std::vector<packages::RepairResult> results;
  EXPECT_EQ(packages::fix_file(env, sink, {}, &results), 2u);
  EXPECT_TRUE(said("谱面" + env.data_dir + "charts/My Chart转换成功", ""));
  fs::path conv = fs::path(env.data_dir) / "charts" / "My Chart";
  EXPECT_FALSE(fs::exists(conv / "info.txt"));
  Json data = Json::parse(read(conv / "data.json"));
  EXPECT_EQ(data["chart"], "x.json");
  // The song keeps the file name it had in the package, although the folder is now called "My
  // Chart".
  EXPECT_EQ(data["song"], "orig.ogg");
  EXPECT_EQ(data["offset"], 20);
  Json chart = Json::parse(read(conv / "x.json"));
  EXPECT_EQ(chart["version"], "0.9");
  // The value went from 960 to 675 and back through floating-point arithmetic, so a tiny
  // difference is allowed.
  EXPECT_NEAR(chart["lines_list"][0]["events"][0]["position_x"][0]["start_value"].get<double>(),
              960.0, 1e-9);
  EXPECT_EQ(chart["lines_list"][0]["events"][0]["position_x"][0]["easing_value"], 2);
  Json editor = Json::parse(read(conv / ".editor"));
  EXPECT_EQ(editor["editing"], 3.5);
  // Position 1 is right after the opening brace, so this key must come first, on its own line
  // behind one tab.
  EXPECT_EQ(read(conv / "x.json").find("\n\t\"bpm_list\""), 1u);  // tab-indented, sorted

  // A second pass finds no info.txt in either folder, so it converts nothing and says nothing.
  msgs.clear();
  EXPECT_EQ(packages::fix_file(env, sink), 0u);
  EXPECT_TRUE(msgs.empty());
}

TEST_F(Packages, NvoRoundTripKeepsEveryFile) {
  std::string dir = make_chart("rt");
  auto r = packages::export_chart(env, dir, "rt.nvo", 0, sink);
  ASSERT_TRUE(r.ok);
  auto got = packages::import_packages(env, {r.target}, sink);
  ASSERT_TRUE(got[0].ok);
  EXPECT_EQ(got[0].folder, env.data_dir + "charts/rt_1");  // the original is never overwritten
  // The files are compared byte for byte: an .nvo package stores them as they are and converts
  // nothing.
  for (const char* f : {"data.json", "x.json", ".editor", "rt.ogg", "rt.png"})
    EXPECT_EQ(read(fs::path(dir) / f), read(fs::path(got[0].folder) / f)) << f;
}

TEST_F(Packages, ImportSkipsUnsafeEntriesAndRefusesNonCharts) {
  // Four names would leave the target folder on some system: a parent step, an absolute path,
  // parent steps with backslashes and a drive letter. They are skipped one by one, and the rest of
  // the package is still imported.
  std::string pkg = raw_zip("evil.pez", {{"info.txt", "#\nChart: c.json"},
                                         {"c.json", "{}"},
                                         {"../escape.txt", "x"},
                                         {"/abs.txt", "x"},
                                         {"a\\..\\..\\win.txt", "x"},
                                         {"C:drive.txt", "x"},
                                         {"sub/", ""},
                                         {"sub/deep/ok.txt", "fine"}});
  auto got = packages::import_packages(env, {pkg}, sink);
  ASSERT_TRUE(got[0].ok) << got[0].error;
  EXPECT_EQ(got[0].skipped.size(), 4u);
  EXPECT_TRUE(said("个文件的路径不安全", "warn"));
  fs::path folder = got[0].folder;
  EXPECT_EQ(read(folder / "sub" / "deep" / "ok.txt"), "fine");
  EXPECT_TRUE(fs::exists(folder / "c.json"));
  // The whole test tree is searched, not just the library, since an escaped file could land in a
  // folder above it.
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n.find("escape") == std::string::npos && n.find("abs") == std::string::npos &&
                n.find("win") == std::string::npos && n.find("drive") == std::string::npos)
        << e.path();
  }

  write(root / "notzip.pez", "this is not a zip");
  std::string nochart = raw_zip("nochart.zip", {{"readme.txt", "hi"}});
  // Without ".pez" only a dot is left of this name, and a dot means the current folder. The import
  // therefore falls back to the name "imported".
  std::string dotdot = raw_zip("..pez", {{"data.json", "{}"}});
  msgs.clear();
  auto bad =
      packages::import_packages(env, {(root / "notzip.pez").string(), nochart, dotdot}, sink);
  EXPECT_FALSE(bad[0].ok);
  EXPECT_FALSE(bad[1].ok);
  EXPECT_TRUE(said("notzip.pez不是有效的zip压缩包", "error"));
  EXPECT_TRUE(said("nochart.zip中没有谱面", "error"));
  ASSERT_TRUE(bad[2].ok);
  EXPECT_EQ(bad[2].folder, env.data_dir + "charts/imported");
  // Failed imports leave no folder, and no temporary work is left over.
  EXPECT_EQ(chart_folders(), (std::vector<std::string>{"evil", "imported"}));
  EXPECT_FALSE(fs::exists(fs::path(env.data_dir) / ".tmp"));
}

TEST_F(Packages, ImportFindsChartsInFoldersAndRefusesWhatItShouldNot) {
  const std::string data = R"({"chart": "c.json", "name": "n"})";
  // Two names of one length, the second renamed in the bytes: libzip will not write twins.
  std::string twins = raw_zip("twins.zip", {{"data.json", data}, {"data.jsoX", "{}"}});
  {
    std::string bytes = read(twins);
    // The name stands in the entry's own header and again in the archive's directory, so the loop
    // goes on until no match is left. Index 8 is the X, the last of nine characters. Lengths and
    // checksums stay valid, because the name is not part of the checksummed data.
    for (size_t at; (at = bytes.find("data.jsoX")) != std::string::npos;) bytes[at + 8] = 'n';
    write(twins, bytes);
  }
  std::string top = raw_zip("top.zip", {{"MyChart/", ""},
                                        {"MyChart/data.json", data},
                                        {"MyChart/c.json", "{}"},
                                        {"MyChart/img/line.png", "png"}});
  // Backslashes are used as separators here, and the chart's folder must still be recognised.
  std::string windows = raw_zip("win.zip", {{"Win\\data.json", data}, {"Win\\c.json", "{}"}});
  std::string several = raw_zip("several.zip", {{"A/data.json", data},
                                                {"A/c.json", "{}"},
                                                {"B/info.txt", "#\nChart: b.json"},
                                                {"B/b.json", "{}"},
                                                {"readme.txt", "hi"}});
  // This data.json names no chart file and lies beside a note picture, so the package is told
  // apart as a skin.
  std::string skin = raw_zip("skin.zip", {{"data.json", R"({"name": "s"})"}, {"tap.png", "png"}});
  // 100 << 20 is 104857600 bytes of one letter, which packs into a small archive. The refusal has
  // to come from the unpacked size.
  std::string bomb =
      raw_zip("bomb.zip", {{"data.json", data}, {"big.bin", std::string(100 << 20, 'a')}});

  auto got = packages::import_packages(env, {top, windows, several, twins, skin, bomb}, sink);
  // Six packages go in and "several.zip" yields two results, so the results after it are shifted
  // by one: twins is 4, skin 5 and bomb 6.
  ASSERT_EQ(got.size(), 7u);  // several.zip gives one result per chart
  ASSERT_TRUE(got[0].ok) << got[0].error;
  EXPECT_EQ(read(fs::path(got[0].folder) / "data.json"), data);
  EXPECT_EQ(read(fs::path(got[0].folder) / "img" / "line.png"), "png");
  ASSERT_TRUE(got[1].ok) << got[1].error;
  EXPECT_EQ(read(fs::path(got[1].folder) / "c.json"), "{}");
  ASSERT_TRUE(got[2].ok && got[3].ok);
  EXPECT_EQ(got[2].folder, env.data_dir + "charts/A");
  EXPECT_EQ(got[3].folder, env.data_dir + "charts/B");
  EXPECT_TRUE(got[3].pez && !got[2].pez);
  EXPECT_TRUE(said("个文件不在任何谱面的文件夹里", "warn"));
  EXPECT_FALSE(got[4].ok);
  EXPECT_TRUE(said("twins.zip中有两个同名的文件data.json", "error"));
  EXPECT_FALSE(got[5].ok);
  EXPECT_TRUE(got[5].skin_pack);
  EXPECT_TRUE(said("skin.zip是皮肤包", "error"));
  EXPECT_FALSE(got[6].ok);
  EXPECT_TRUE(said("bomb.zip解压后", "error"));
  // A package with one chart gives its own name to the folder, "top" and not "MyChart". With
  // several charts their inner folder names are used, since one package name could not serve both.
  EXPECT_EQ(chart_folders(), (std::vector<std::string>{"A", "B", "top", "win"}));
  EXPECT_FALSE(fs::exists(fs::path(env.data_dir) / ".tmp"));
}

TEST_F(Packages, RepairSkipsUnusableFoldersWithAReason) {
  fs::path charts = fs::path(env.data_dir) / "charts";
  // The lines end in "\r\n". The "\r" must not become part of the file name, or the message
  // checked below would not match.
  write(charts / "nochart" / "info.txt", "#\nName: x\r\nChart: missing.json\r\n");
  // The file named here exists, so it is the path out of the folder that gets refused, not a
  // failed read.
  write(charts / "escape" / "info.txt", "#\nChart: ../nochart/info.txt\n");
  write(charts / "other" / "info.txt", "#\nChart: c.json\n");
  write(charts / "other" / "c.json", R"({"formatVersion": 3, "judgeLineList": []})");
  write(charts / "empty" / "info.txt", "#\n");
  // Repair writes its own data.json, so a chart file of that name would be overwritten by the
  // conversion.
  write(charts / "clash" / "info.txt", "#\nChart: data.json\n");
  write(charts / "clash" / "data.json", "{\"judgeLineList\": [], \"META\": {}}");
  write(charts / "plain" / "data.json", "{}");
  std::vector<packages::RepairResult> results;
  EXPECT_EQ(packages::fix_file(env, sink, {}, &results), 0u);
  EXPECT_TRUE(said("missing.json无法读取", "error"));
  EXPECT_TRUE(said("谱面文件名../nochart/info.txt无效", "error"));
  EXPECT_TRUE(said("另一种谱面格式", "error"));
  EXPECT_TRUE(said("谱面文件名data.json无效", "error"));
  // One message each for nochart, escape, other, empty and clash.
  EXPECT_EQ(msgs.size(), 5u);  // "plain" has no info.txt: left alone silently
  EXPECT_TRUE(fs::exists(charts / "nochart" / "info.txt"));
  // A refused folder must not be left half converted, so no data.json may appear beside the
  // untouched chart.
  EXPECT_FALSE(fs::exists(charts / "other" / "data.json"));
  EXPECT_EQ(read(charts / "other" / "c.json"), R"({"formatVersion": 3, "judgeLineList": []})");
}

TEST_F(Packages, RepairConvertsTheWildFixtureInPlace) {
  // The folder name still ends in ".pez". The success message leaves that ending out, but the
  // files are converted where they are.
  fs::path folder = fs::path(env.data_dir) / "charts" / "wild.pez";
  fs::path data = ORVALITH_TEST_DATA;
  write(folder / "info.txt", read(data / "rpe" / "info.txt"));
  write(folder / "114514.json", read(data / "rpe" / "wild140.json"));
  write(folder / "114514.ogg", "song");
  auto r = packages::repair_folder(folder.string(), sink);
  ASSERT_TRUE(r.converted) << r.error;
  EXPECT_TRUE(said("谱面" + env.data_dir + "charts/wild转换成功"));
  EXPECT_TRUE(said("above值为2", "warn"));
  // The song is there and the picture is not. A missing picture does not stop the conversion, but
  // it must show up in the report.
  bool picture_reported = false;
  for (const auto& l : r.report.lines())
    picture_reported |= l.find("114514.png") != std::string::npos;
  EXPECT_TRUE(picture_reported);
  Json d = Json::parse(read(folder / "data.json"));
  EXPECT_EQ(d["offset"], -35);
  EXPECT_EQ(d["name"], "野生谱面");
  EXPECT_EQ(Json::parse(read(folder / "114514.json"))["lines_list"].size(), 3u);
}

TEST_F(Packages, RepairChecksTheResultOpensBeforeReplacingAndKeepsTheOriginal) {
  fs::path folder = fs::path(env.data_dir) / "charts" / "odd";
  // A BOM before the first key, no Level (META has one), and values our reader refused as they
  // were converted before: a denominator of 0 and a move far out of range.
  const std::string info = "\xEF\xBB\xBFName: 奇怪\r\nChart: odd.json\r\nSong: odd.ogg\r\n";
  Json layer = {{"moveXEvents",
                 {{{"bezier", 0},
                   {"bezierPoints", {0.0, 0.0, 0.0, 0.0}},
                   {"easingType", 1},
                   {"start", 1e308},
                   {"end", 0.0},
                   {"startTime", {0, 0, 1}},
                   {"endTime", {1, 1, 0}},
                   {"linkgroup", 0}}}}};
  Json rpe = {{"BPMList", {{{"bpm", 120.0}, {"startTime", {0, 1, 0}}}}},
              {"META", {{"offset", 0}, {"level", "IN Lv.12"}, {"name", "meta name"}}},
              {"judgeLineList",
               {{{"Name", "l"},
                 {"Texture", "line.png"},
                 {"bpmfactor", 1.0},
                 {"father", -1},
                 {"isCover", 1},
                 {"zOrder", 0},
                 {"Group", 0},
                 {"eventLayers", {layer}}}}}};
  const std::string original = rpe.dump();
  write(folder / "info.txt", info);
  write(folder / "odd.json", original);
  auto r = packages::repair_folder(folder.string(), sink);
  ASSERT_TRUE(r.converted) << r.error;
  // The converted chart takes over the name odd.json, so the source is kept beside it under
  // another name, byte for byte.
  EXPECT_EQ(r.kept_original, "odd.rpe.json");
  EXPECT_EQ(read(folder / "odd.rpe.json"), original);
  EXPECT_FALSE(fs::exists(folder / "info.txt"));
  EXPECT_FALSE(fs::exists(folder / ".orvalith-staging"));
  Json data = Json::parse(read(folder / "data.json"));
  EXPECT_EQ(data["name"], "奇怪");
  // The level is missing from info.txt and comes from META, while the name in info.txt wins over
  // the one in META.
  EXPECT_EQ(data["level"], "IN Lv.12");
  // The scene finds its chart through this global path. It is cleared and the game state reset
  // further down, so later tests do not start with this chart.
  Path.current_chart = folder.string();
  {
    // The scene lives in its own block, so it is gone before the game state is reset.
    core::PlayScene ps;
    auto loaded = ps.open();
    EXPECT_TRUE(loaded) << loaded.error;
  }
  Path.current_chart.clear();
  Game.reset();

  // Our own chart in the folder: converting would orphan its chart file.
  fs::path mine = fs::path(env.data_dir) / "charts" / "mine";
  write(mine / "info.txt", info);
  write(mine / "odd.json", original);
  // This data.json belongs to a chart of ours and points to another chart file. Replacing it would
  // leave that file with nothing that refers to it, so the folder is refused before anything in it
  // changes.
  write(mine / "data.json", R"({"chart": "mine.json"})");
  msgs.clear();
  EXPECT_FALSE(packages::repair_folder(mine.string(), sink).converted);
  EXPECT_TRUE(said("data.json", "error"));
  EXPECT_EQ(read(mine / "odd.json"), original);
  EXPECT_EQ(read(mine / "data.json"), R"({"chart": "mine.json"})");
}

TEST_F(Packages, RepairLeavesTheFolderAloneWhenTheResultWouldNotOpen) {
  // More lines than a chart may hold: it converts, but the play screen would refuse it.
  fs::path folder = fs::path(env.data_dir) / "charts" / "huge";
  std::string line = R"({"Name":"l","Texture":"line.png","bpmfactor":1.0,"father":-1,"isCover":0,)"
                     R"("zOrder":0,"Group":0,"eventLayers":[{"moveXEvents":[{"start":0,"end":0,)"
                     R"("startTime":[0,0,1],"endTime":[1,0,1],"linkgroup":0}]}]})";
  std::string text = R"({"BPMList":[{"bpm":120.0,"startTime":[0,0,1]}],"META":{"offset":0},)"
                     R"("judgeLineList":[)";
  // The comma goes in front of each line except the first, which keeps the array valid JSON. The
  // refusal then comes from the number of lines and not from a parse error.
  for (int i = 0; i < 100001; ++i) text += (i ? "," : "") + line;
  text += "]}";
  write(folder / "info.txt", "#\nChart: huge.json\n");
  write(folder / "huge.json", text);
  auto r = packages::repair_folder(folder.string(), sink);
  EXPECT_FALSE(r.converted);
  EXPECT_NE(r.error.find("无法打开"), std::string::npos) << r.error;
  EXPECT_FALSE(said("转换成功"));
  EXPECT_EQ(read(folder / "huge.json"), text);
  EXPECT_TRUE(fs::exists(folder / "info.txt"));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Exactly the two original files: no data.json, no kept copy and no staging folder remain after
  // the refusal.
  EXPECT_EQ(left, (std::vector<std::string>{"huge.json", "info.txt"}));
}

TEST_F(Packages, SkinImportChecks) {
  // A skin must have its data.json at the top of the archive. Unlike a chart, it is not looked for
  // in a folder.
  std::string nested = raw_zip("nested.zip", {{"skin/", ""}, {"skin/data.json", "{}"}});
  // The .editor entry belongs to a chart, so this package gets its own message instead of the
  // general refusal.
  std::string chart = raw_zip("chart.nvo", {{".editor", "{}"}, {"data.json", "{}"}});
  write(root / "junk.zip", "junk");
  // The unsafe entry is dropped and the rest of the skin is imported, with the usual success
  // message.
  std::string good = raw_zip(
      "good.zip", {{"data.json", R"({"name":"g"})"}, {"tap.png", "png"}, {"../up.png", "x"}});
  auto got =
      packages::import_skins(env, {nested, chart, (root / "junk.zip").string(), good, good}, sink);
  EXPECT_TRUE(said("nested.zip不符合文件格式导不了！！！", "error"));
  EXPECT_TRUE(said("请导入皮肤而不是谱面喵～", "error"));
  EXPECT_TRUE(said("junk.zip导不进来！！！", "error"));
  EXPECT_EQ(count("导入了good.zip喵~"), 2);
  ASSERT_TRUE(got[3].ok && got[4].ok);
  EXPECT_EQ(got[3].folder, env.data_dir + "skins/good");
  EXPECT_EQ(got[4].folder, env.data_dir + "skins/good_1");
  EXPECT_EQ(read(fs::path(got[3].folder) / "tap.png"), "png");
  // "../up.png" seen from skins/good would be this path, so this is where an escaped file would
  // be.
  EXPECT_FALSE(fs::exists(fs::path(env.data_dir) / "skins" / "up.png"));
  std::vector<std::string> skins;
  for (auto& e : fs::directory_iterator(fs::path(env.data_dir) / "skins"))
    skins.push_back(e.path().filename().string());
  std::sort(skins.begin(), skins.end());
  // Only the two good imports made folders; the three refused packages left none.
  EXPECT_EQ(skins, (std::vector<std::string>{"good", "good_1"}));
}

TEST_F(Packages, SkinTemplateFromTheDefaultPack) {
  // The fixture sets an assets path but creates nothing there, so the first try has no pack to
  // copy.
  EXPECT_FALSE(packages::export_ex(env, sink));  // no pack: a failure, said so
  EXPECT_TRUE(said("皮肤模板复制失败", "error"));
  fs::path pack = fs::path(env.assets_dir) / "images" / "skins" / "nvo";
  write(pack / "data.json", "{}");
  write(pack / "tap.png", "png");
  msgs.clear();
  ASSERT_TRUE(packages::export_ex(env, sink));
  EXPECT_TRUE(said("皮肤模板已被复制到" + env.storage_root, ""));
  std::string zip = env.storage_root + "NVODEFAULTSKIN.zip";
  // The files lie at the top of the archive without the pack's folder, which the skin import below
  // depends on.
  EXPECT_EQ(entries(zip), (std::vector<std::string>{"data.json", "tap.png"}));
  // The template imports as a skin.
  auto got = packages::import_skins(env, {zip}, sink);
  EXPECT_TRUE(got[0].ok);
}

TEST_F(Packages, ExportsLeaveTheRecoveryCopyAndSavedVersionsOut) {
  std::string dir = make_chart("kept");
  // One file directly in the folder and one two levels deeper, so leaving out just the top level
  // would not be enough.
  write(fs::path(dir) / ".orvalith-keep/recovery.json", "{}");
  write(fs::path(dir) / ".orvalith-keep/versions/20260101-000000-000/x.json", "{}");
  // Format 0 packs the chart's files as they are and format 1 builds a converted package, so both
  // ways have to leave the folder out.
  for (int format : {0, 1}) {
    auto r = packages::export_chart(env, dir, "out/", format, sink, true);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& e : entries(r.target))
      EXPECT_EQ(e.find(".orvalith-keep"), std::string::npos) << format << " " << e;
  }
}
