/*
 * Takes charts and skins in and out of the program as zip archives and converts chart folders
 * between the NVO and RPE formats. New content is built aside first: an import unpacks into a temp
 * folder and renames it into place, and a conversion writes to a staging folder, has the program's
 * own loader open it, and then moves the files over. Failures come back in a result or *error,
 * while what a conversion couldn't carry over goes to a ConversionReport. The load check swaps the
 * global Path and Game state, so conversions must not run while another thread uses it.
 */
#include "packages/packages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "base/files.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "packages/fs_util.h"
#include "platform/zip_archive.h"

namespace packages {

using core::ChartConverter;
using core::Json;
using namespace detail;

namespace {

// An empty sink is allowed, so callers may pass none.
void say(const MessageSink& message, const std::string& text, const std::string& type = "") {
  if (message) message(text, type);
}

// A long report would bury the message list; the full text goes to the caller's result.
void say_report(const MessageSink& message, const std::string& what,
                const core::ConversionReport& report) {
  constexpr size_t shown = 8;
  const auto& lines = report.lines();
  for (size_t i = 0; i < lines.size() && i < shown; ++i) say(message, what + lines[i], "warn");
  // A report of 11 lines gives 8 messages and one more that says 3 are left.
  if (lines.size() > shown)
    say(message, what + "转换报告另有" + std::to_string(lines.size() - shown) + "条", "warn");
}

// Gives nothing both for an unreadable file and for bad JSON; the error starts with the file's
// name in either case.
std::optional<Json> read_json(const std::string& path, std::string* error) {
  std::string why;
  auto text = core::read_file(path, &why);
  if (!text) {
    if (error) *error = base_name(path) + "无法读取";
    return std::nullopt;
  }
  auto doc = ChartConverter::parse(*text, &why);
  if (!doc) {
    if (error) *error = base_name(path) + why;
    return std::nullopt;
  }
  return doc;
}

// Falls back to def when map is no object, the key is missing or the value isn't text, so JSON of
// an unexpected shape doesn't throw here.
std::string text_of(const Json& map, const char* key, const std::string& def) {
  if (!map.is_object()) return def;
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return def;
  return it->get<std::string>();
}

// Our three files of a chart folder, as converted from an RPE chart.
struct NvoFiles {
  Json chart, data, editor;
  std::string chart_name;
};

// The chart is converted before the data, which puts the chart's report lines first;
// stage_streamed() takes care to give the same order.
NvoFiles rpe_to_nvo_files(const Json& rpe, const core::InfoMap& info,
                          core::ConversionReport& report) {
  NvoFiles f;
  f.chart = ChartConverter::chart_rpe_to_nvo(rpe, &report);
  // rpe is const, and operator[] on a const object needs the key to exist, hence the test. Without
  // META the data is built from info alone.
  Json meta = rpe.is_object() && rpe.contains("META") ? rpe["META"] : Json::object();
  f.data = ChartConverter::data_rpe_to_nvo(info, meta, &report);
  f.editor = ChartConverter::editor_data_to_nvo(info);
  f.chart_name = f.data["chart"].get<std::string>();
  return f;
}

// Writes data.json, .editor and then the chart file; on failure the folder is put back as it was.
bool write_nvo_files(const std::string& dir, const NvoFiles& f, std::string* error) {
  // What a path held before it was written. On restore() a path without old text is deleted,
  // because the write created it.
  struct Saved {
    std::string path;
    std::optional<std::string> old;
  };
  std::vector<Saved> written;
  auto restore = [&] {
    for (auto& s : written) {
      if (s.old)
        core::write_file_atomic(s.path, *s.old);
      else
        std::remove(s.path.c_str());
    }
  };
  const std::pair<std::string, const Json*> files[] = {{dir + "/data.json", &f.data},
                                                       {dir + "/.editor", &f.editor},
                                                       {dir + "/" + f.chart_name, &f.chart}};
  for (const auto& [path, doc] : files) {
    // The old text has to be read before the write replaces it. The path joins the list only after
    // its write succeeded, so restore() leaves the failed one alone.
    Saved s{path, is_file(path) ? core::read_file(path) : std::nullopt};
    if (!core::write_file_atomic(path, ChartConverter::dump(*doc), error)) {
      restore();
      return false;
    }
    written.push_back(std::move(s));
  }
  return true;
}

// What a converted folder says when the play screen opens it: "" when it loads. The check borrows
// the global chart state and puts it back, so a live scene is not disturbed.
std::string load_problem(const std::string& dir) {
  // Each global that is saved here is put back below; a further one changed by loading would have
  // to join both lists.
  const std::string saved_chart = Path.current_chart;
  const core::BpmList saved_list = Game.bpm_list;
  const double saved_bpm = Game.bpm, saved_time = Game.current_time;
  core::PlayScene* saved_ps = Game.PS;
  std::string why;
  {
    // The block ends the scene's life before the globals are put back, so nothing its destructor
    // does to them can last. The chart file is only tried once the chart info has loaded.
    Path.current_chart = dir;
    core::PlayScene ps;
    core::LoadResult r = ps.load_chart_info();
    if (r) r = ps.load_chart_file();
    if (!r) why = r.error;
  }
  Path.current_chart = saved_chart;
  Game.bpm_list = saved_list;
  Game.bpm = saved_bpm;
  Game.current_time = saved_time;
  Game.PS = saved_ps;
  return why;
}

// Converted files are written into a staging folder beside their place and only moved in once
// they load, so a conversion that our own reader would refuse changes nothing.
constexpr const char* staging_name = ".orvalith-staging";

// Returns the staging folder, or "" after clearing it away. The folder lies inside dir, so moving
// the files out later is a plain rename on the same file system. On success f.chart has been
// emptied, so a caller that still needs the tree must use it before this call.
std::string stage_nvo_files(const std::string& dir, NvoFiles& f, std::string* error) {
  std::string staging = dir + "/" + staging_name;
  remove_tree(staging);  // a leftover of an interrupted run
  if (!make_dirs(staging, error)) return "";
  if (!write_nvo_files(staging, f, error)) {
    remove_tree(staging);
    return "";
  }
  f.chart = Json();  // written: the check below opens the file, not the tree
  std::string why = load_problem(staging);
  if (!why.empty()) {
    remove_tree(staging);
    if (error) *error = "转换结果无法打开：" + why;
    return "";
  }
  return staging;
}

// Moves the three staged files into dir; the staging folder goes either way.
bool move_staged(const std::string& staging, const std::string& dir, const NvoFiles& f,
                 std::string* error) {
  bool ok = true;
  // Stops at the first file that won't move. Those already moved stay in dir, and putting the
  // folder back is up to the caller, as repair_folder() does.
  for (const std::string& name : {std::string("data.json"), std::string(".editor"), f.chart_name}) {
    if (std::rename((staging + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) {
      if (error) *error = "无法把" + name + "移入" + dir;
      ok = false;
      break;
    }
  }
  remove_tree(staging);
  return ok;
}

// Our atomic writes leave "<name>.tmp<digits>" behind only when interrupted; not chart files.
bool is_temp_leftover(const std::string& f) {
  // "chart.json.tmp4821" matches; "a.tmp" has no digits and "a.tmp1x" has more than digits, so
  // both count as ordinary files.
  size_t at = f.rfind(".tmp");
  if (at == std::string::npos || at + 4 == f.size()) return false;
  return f.find_first_not_of("0123456789", at + 4) == std::string::npos;
}

// True when path, links resolved, lies inside folder (or is the folder).
bool is_inside(const std::string& folder, const std::string& path) {
  std::error_code ec;
  auto f = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  // Compares whole path parts, so "/data/charts2" is not inside "/data/charts", as a text
  // comparison would say. weakly_canonical() also takes a path whose last parts don't exist yet.
  auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  // A folder written with a closing slash can end in an empty part that the path has no match for;
  // it still counts as reached.
  return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

std::string strip_extension(const std::string& path) {
  std::string base = base_name(path);
  size_t dot = base.rfind('.');
  // Looks only at the last path part, so "a.b/song" stays whole and "a.b/song.pez" becomes
  // "a.b/song". A leading dot doesn't start an extension.
  if (dot == std::string::npos || dot == 0) return path;
  return path.substr(0, path.size() - (base.size() - dot));
}

}  // namespace

Env env_from_path() { return {Path.storage_root, Path.file_path, Path.assets_dir}; }

// Also used with a folder prefix from inside a package: "x/my.song.pez" gives "my.song" and
// "pack/song/" gives "song". The result is one path part that can be joined to the charts or skins
// folder.
std::string folder_name_for(const std::string& file) {
  std::string base = base_name(file);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  // "..pez" would name the charts folder's parent.
  if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos)
    base = "imported";
  return base;
}

bool is_chart_file_name(const std::string& name) {
  // The chart file is written beside these; sharing a name would overwrite one with the other.
  return base::is_plain_name(name) && name != "data.json" && name != ".editor" &&
         name != "info.txt";
}

// ---------------------------------------------------------------- export

namespace {

// Song, illustration and line textures a chart names, each once, in that order. Names that would
// leave the folder are reported, not returned.
std::vector<std::string> referenced_files(const Json& data, const Json& chart,
                                          core::ConversionReport* report) {
  std::vector<std::string> out;
  auto take = [&](const std::string& name, const std::string& what) {
    // The empty test comes first because name.back() below needs at least one character.
    if (name.empty() || std::find(out.begin(), out.end(), name) != out.end()) return;
    if (!platform::zip_entry_name_safe(name) || name.back() == '/') {
      if (report) report->add(what + "的文件名" + name + "会指向谱面文件夹之外，未打包");
      return;
    }
    out.push_back(name);
  };
  take(text_of(data, "song", ""), "歌曲");
  take(text_of(data, "illustration", ""), "曲绘");
  const Json* lines =
      chart.is_object() && chart.contains("lines_list") ? &chart["lines_list"] : nullptr;
  if (lines && lines->is_array())
    for (size_t i = 0; i < lines->size(); ++i) {
      // A line that names no texture counts as "line.png", which is left out of the list.
      std::string t = text_of((*lines)[i], "texture", "line.png");
      if (t != "line.png") take(t, "判定线" + std::to_string(i) + "的纹理");
    }
  return out;
}

}  // namespace

std::string complete_export_path(const std::string& storage_root, const std::string& enter_path,
                                 const std::string& chart_name, int format) {
  // An absolute path is meant as it stands; a relative one lives under the storage root.
  std::string path = enter_path;
  // With the root "/s/" and a chart "Song" in format 0, "out/" and "out" both give
  // "/s/out/Song.nvo", while "out.zip" gives "/s/out.zip".
  if (path.empty() || path.front() != '/') path = storage_root + path;
  std::string ext = format == 0 ? ".nvo" : ".pez";
  if (!path.empty() && path.back() == '/') {
    path += chart_name + ext;
  } else {
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // A last part without a dot is taken for a folder; one with a dot is taken for the file name
    // and keeps its own extension.
    if (last.find('.') == std::string::npos) path += "/" + chart_name + ext;
  }
  return path;
}

// Checks the target, reads the chart, packs the folder's files, then those the chart names in
// sub-folders, and last the converted chart and info.txt when the format isn't 0. The archive is
// committed only after every part has gone in, so a return on the way leaves it uncommitted.
ExportResult export_chart(const Env& env, const std::string& chart_dir,
                          const std::string& enter_path, int format, const MessageSink& message,
                          bool replace) {
  ExportResult r;
  auto fail = [&](std::string why) {
    r.error = std::move(why);
    say(message, "导出失败：" + r.error, "error");
    return r;
  };
  std::string dir = chart_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!is_dir(dir)) return fail("谱面文件夹" + dir + "不存在");
  std::string name = base_name(dir);
  r.target = complete_export_path(env.storage_root, enter_path, name, format);
  std::string why;
  const std::string parent = std::filesystem::path(r.target).parent_path().string();
  if (!make_dirs(parent, &why)) return fail("无法创建文件夹：" + why);
  std::error_code ec;
  // symlink_status() makes a dangling link count as an existing target too.
  if (std::filesystem::exists(std::filesystem::symlink_status(r.target, ec))) {
    if (is_dir(r.target)) return fail("导出目标" + r.target + "是一个文件夹");
    // This holds even with replace set. The first test covers a chart folder that lies outside the
    // library, the second any file already in the library, with links resolved.
    if (std::filesystem::equivalent(parent, dir, ec) ||
        is_inside(env.data_dir + "charts", r.target))
      return fail("不能用导出的文件覆盖谱面库中的文件" + r.target);
    if (!replace) {
      // No message is sent for this case: the caller sees exists, can ask the user, and calls
      // again with replace set.
      r.exists = true;
      r.error = "目标文件" + r.target + "已存在";
      return r;
    }
  }

  // Listed before the archive is opened, so a file the writer may create while packing can't be in
  // the list when the target lies in the chart folder itself.
  std::vector<std::string> files = list_files(dir);
  std::string chart_name;
  Json data, editor = Json::object(), chart;
  if (format == 0) {
    // Only to find what the chart refers to; a .nvo packs the folder either way.
    if (auto d = read_json(dir + "/data.json", &why)) data = std::move(*d);
    chart_name = text_of(data, "chart", "");
    if (is_chart_file_name(chart_name))
      if (auto c = read_json(dir + "/" + chart_name, &why)) chart = std::move(*c);
  } else {
    // A conversion needs both the data and the chart, so here a failed read ends the export. Only
    // .editor may be missing, and an empty object then stands in for it.
    auto d = read_json(dir + "/data.json", &why);
    if (!d) return fail(why);
    data = std::move(*d);
    chart_name = text_of(data, "chart", "");
    if (!is_chart_file_name(chart_name)) return fail("data.json中的谱面文件名无效：" + chart_name);
    auto c = read_json(dir + "/" + chart_name, &why);
    if (!c) return fail(why);
    chart = std::move(*c);
    if (auto e = read_json(dir + "/.editor", &why)) editor = std::move(*e);
  }

  base::remove_leftovers(parent);  // an earlier export killed part-way
  platform::ZipWriter zip;
  if (!zip.open(r.target, &why)) return fail(why);
  for (const auto& f : files) {
    // The converted chart and a new info.txt are added further down under these names, so packing
    // the folder's own would put two entries of one name in the archive. The other two belong to
    // the NVO form only.
    if (format != 0 && (f == ".editor" || f == "data.json" || f == chart_name || f == "info.txt"))
      continue;
    if (is_temp_leftover(f)) continue;
    if (!base::is_plain_name(f)) {
      say(message, "文件名" + f + "不能放进压缩包，已跳过", "warn");
      continue;
    }
    if (!zip.add_file(f, dir + "/" + f, &why)) return fail(why);
  }
  // Files the chart names in sub-folders (RPE charts keep line textures under img/ and the like).
  for (const auto& ref : referenced_files(data, chart, &r.report)) {
    // A file at the top of the folder was already met by the loop above, so here it is only
    // checked for being there.
    if (ref.find('/') == std::string::npos) {
      if (!is_file(dir + "/" + ref)) r.report.add("谱面引用的文件" + ref + "不在谱面文件夹中");
      continue;
    }
    // The name itself has passed referenced_files(); this resolves links as well, so a sub-folder
    // linked to some other place is not packed.
    if (!is_inside(dir, dir + "/" + ref) || !is_file(dir + "/" + ref)) {
      r.report.add("谱面引用的文件" + ref + "不在谱面文件夹中");
      continue;
    }
    if (!zip.add_file(ref, dir + "/" + ref, &why)) return fail(why);
  }
  if (format != 0) {
    // Info first, because the chart conversion takes it as input. The converted chart keeps its
    // file name.
    core::InfoList info = ChartConverter::info_nvo_to_rpe(data, editor, &r.report);
    Json rpe = ChartConverter::chart_nvo_to_rpe(chart, info, &r.report);
    if (!zip.add(chart_name, ChartConverter::dump(rpe), &why) ||
        !zip.add("info.txt", ChartConverter::get_info_txt(info), &why))
      return fail(why);
  } else {
    say(message, "NVO格式文件可能不被模拟器支持", "warn");
  }
  // The report is shown only after this succeeded, so a failed export sends just its error.
  if (!zip.commit(&why)) return fail(why);
  say_report(message, "导出" + name + "：", r.report);
  r.ok = true;
  return r;
}

// ---------------------------------------------------------------- import

namespace {

// A chart inside a package: the folder prefix its files sit under ("" at the top).
struct ChartRoot {
  std::string prefix;
  // Names are relative to the prefix, ready to be unpacked into the chart's own folder.
  std::vector<ExtractItem> items;
};

// How a package's entries divide into charts; what it is when it holds none.
struct PackagePlan {
  std::vector<ChartRoot> charts;
  // Set only when no chart is left, so a package that holds both charts and a skin is imported for
  // its charts.
  bool skin = false;
  bool pez = false;
  std::string duplicate;             // an entry name that occurs twice
  std::vector<std::string> skipped;  // unsafe names
  std::size_t outside = 0;           // files in no chart's folder
};

// Charts and skins both have a data.json, so the files beside it decide: no info.txt, at least one
// of the note images, and no "chart" key in the JSON.
bool skin_like(const platform::ZipReader& zip, const std::map<std::string, std::size_t>& files,
               const std::string& prefix) {
  auto data = files.find(prefix + "data.json");
  if (data == files.end() || files.count(prefix + "info.txt")) return false;
  bool images = false;
  for (const char* f : {"tap.png", "flick.png", "drag.png", "hold.png", "effect.png"})
    images = images || files.count(prefix + f);
  if (!images) return false;
  // Reads at most 1 MiB. If the text can't be read or parsed, the images alone settle it and the
  // folder counts as a skin.
  auto text = zip.read(data->second, nullptr, 1 << 20);
  if (!text) return true;
  auto doc = ChartConverter::parse(*text, nullptr);
  return !doc || !doc->is_object() || !doc->contains("chart");
}

// Decides from entry names alone, apart from the look into data.json that skin_like() takes, and
// writes nothing to disk. Roots are found first, then each root gets the entries under it, then
// the files under no root are counted.
PackagePlan plan_package(const platform::ZipReader& zip) {
  PackagePlan p;
  const auto& entries = zip.entries();
  std::map<std::string, std::size_t> files;  // normal name -> index
  std::vector<ExtractItem> all;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name = normal_entry_name(entries[i].name);
    if (!platform::zip_entry_name_safe(name)) {
      p.skipped.push_back(entries[i].name);
      continue;
    }
    bool dir = name.back() == '/';
    // Names are compared after backslashes are turned, so "a\b.png" and "a/b.png" count as the
    // same file. Only the first such name is kept for the message; folder entries may repeat.
    if (!dir && !files.emplace(name, i).second && p.duplicate.empty()) p.duplicate = name;
    all.push_back({i, name, dir});
  }
  // A chart sits where its data.json or info.txt is; the shallowest ones count.
  std::vector<std::string> prefixes;
  for (const auto& [name, index] : files) {
    std::string base = base_name(name);
    if (base != "data.json" && base != "info.txt") continue;
    // "pack/a/data.json" gives "pack/a/", and a file at the top gives "". A folder with both
    // data.json and info.txt yields its prefix once.
    std::string prefix = name.substr(0, name.size() - base.size());
    if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
      prefixes.push_back(prefix);
  }
  // Sorting puts a prefix ahead of the longer ones that start with it, which the next loop relies
  // on: of "a/", "a/b/" and "c/" only "a/" and "c/" become roots, and "" takes in everything.
  std::sort(prefixes.begin(), prefixes.end());
  std::vector<std::string> roots;
  for (const auto& pre : prefixes)
    if (std::none_of(roots.begin(), roots.end(),
                     [&](const std::string& r) { return pre.rfind(r, 0) == 0; }))
      roots.push_back(pre);
  // A skin stops being a root here, so beside a chart its files are later counted as outside.
  std::erase_if(roots, [&](const std::string& r) {
    bool skin = skin_like(zip, files, r);
    p.skin = p.skin || skin;
    return skin;
  });
  if (!roots.empty()) p.skin = false;
  for (const auto& r : roots) {
    ChartRoot c{r, {}};
    p.pez = p.pez || files.count(r + "info.txt");
    for (const auto& item : all) {
      // The length test drops the entry of the root folder itself, which would be left with an
      // empty name.
      if (item.name.size() <= r.size() || item.name.rfind(r, 0) != 0) continue;
      c.items.push_back({item.index, item.name.substr(r.size()), item.is_dir});
    }
    p.charts.push_back(std::move(c));
  }
  for (const auto& entry : files) {
    const std::string& name = entry.first;
    if (std::none_of(roots.begin(), roots.end(),
                     [&](const std::string& r) { return name.rfind(r, 0) == 0; }))
      ++p.outside;
  }
  return p;
}

}  // namespace

// Gives one result for each chart, so a package with three charts adds three, and a package
// refused as a whole adds one. A failure doesn't stop the loop: the next chart or package is still
// tried. Progress counts packages, not charts.
std::vector<ImportResult> import_packages(const Env& env, const std::vector<std::string>& files,
                                          const MessageSink& message, const Progress& progress) {
  std::vector<ImportResult> results;
  if (progress) progress(0, files.size());
  const std::string charts = env.data_dir + "charts/";
  for (size_t i = 0; i < files.size(); ++i) {
    ImportResult r;
    r.source = files[i];
    const std::string file_name = base_name(files[i]);
    auto fail = [&](std::string text) {
      r.error = text;
      say(message, text, "error");
      results.push_back(r);
    };
    // Runs on each way out of a package, also before a continue, or the progress would fall
    // behind.
    auto finish = [&] {
      if (progress) progress(i + 1, files.size());
    };
    std::string why;
    platform::ZipReader zip;
    if (!zip.open(files[i], &why)) {
      fail(file_name + "不是有效的zip压缩包，导不进来");
      finish();
      continue;
    }
    std::error_code ec;
    // Tests the claimed sizes before any entry is read or written; extract_items() later holds the
    // real ones to the same total.
    std::string limit = unpack_limit_problem(zip, std::filesystem::file_size(files[i], ec));
    if (!limit.empty()) {
      fail(file_name + limit + "，已停止导入");
      finish();
      continue;
    }
    PackagePlan plan = plan_package(zip);
    if (!plan.duplicate.empty()) {
      fail(file_name + "中有两个同名的文件" + plan.duplicate + "，导不进来");
      finish();
      continue;
    }
    if (plan.charts.empty()) {
      if (plan.skin) {
        r.skin_pack = true;
        fail(file_name + "是皮肤包，不是谱面：请在皮肤页导入");
      } else {
        fail(file_name + "中没有谱面（缺少data.json或info.txt），导不进来");
      }
      finish();
      continue;
    }
    if (plan.pez) say(message, "导入的谱面为pez格式，需要进行格式转换，点击谱面库右下角进行转换");
    if (plan.charts.size() > 1)
      say(message, file_name + "中有" + std::to_string(plan.charts.size()) + "个谱面，逐个导入");
    for (const auto& chart : plan.charts) {
      ImportResult c = r;
      c.pez = std::any_of(chart.items.begin(), chart.items.end(),
                          [](const ExtractItem& e) { return e.name == "info.txt"; });
      // A lone chart is named after the package file, however deep it sits. Several are named
      // after their own folders, which exist by then: a root at the top would have taken in the
      // others, leaving just one.
      std::string name =
          plan.charts.size() == 1 ? folder_name_for(files[i]) : folder_name_for(chart.prefix);
      std::string tmp;
      // Each chart gets a temp folder of its own. make_temp_dir() clears leftovers first, which is
      // fine here because the previous chart's folder has already been renamed or removed.
      if (!make_dirs(charts, &why) || (tmp = make_temp_dir(env.data_dir, &why)).empty()) {
        c.error = "导入" + file_name + "失败：" + why;
        say(message, c.error, "error");
        results.push_back(c);
        continue;
      }
      if (!extract_items(zip, chart.items, tmp, &why)) {
        remove_tree(tmp);
        c.error = "导入" + file_name + "失败：" + why;
        say(message, c.error, "error");
        results.push_back(c);
        continue;
      }
      // The name is picked only after unpacking, and the rename brings the finished folder into
      // the library in one step, so a half-unpacked chart doesn't show up there.
      c.folder = free_folder(charts, name);
      c.renamed = c.folder != charts + name;
      if (std::rename(tmp.c_str(), c.folder.c_str()) != 0) {
        remove_tree(tmp);
        c.error = "导入" + file_name + "失败：无法创建文件夹" + c.folder;
        say(message, c.error, "error");
        results.push_back(c);
        continue;
      }
      c.skipped = plan.skipped;
      if (c.renamed)
        say(message, "谱面文件夹" + name + "已存在，已导入为" + base_name(c.folder), "warn");
      c.ok = true;
      results.push_back(c);
    }
    if (!plan.skipped.empty()) {
      std::string names;
      for (const auto& sk : plan.skipped) names += (names.empty() ? "" : "、") + sk;
      say(message,
          file_name + "中有" + std::to_string(plan.skipped.size()) +
              "个文件的路径不安全，已跳过：" + names,
          "warn");
    }
    if (plan.outside)
      say(message,
          file_name + "中有" + std::to_string(plan.outside) +
              "个文件不在任何谱面的文件夹里，已跳过",
          "warn");
    finish();
  }
  // Comes after the last package, since each chart before it may still need the temp root.
  remove_empty_temp_root(env.data_dir);
  return results;
}

// ---------------------------------------------------------------- repair

// Keys info.txt lacks are taken from the chart's own META, the best description there is.
void fill_from_meta(core::InfoMap& info, const Json& rpe) {
  if (!rpe.is_object() || !rpe.contains("META") || !rpe["META"].is_object()) return;
  const Json& meta = rpe["META"];
  const std::pair<const char*, const char*> keys[] = {
      {"Name", "name"},       {"Composer", "composer"},
      {"Charter", "charter"}, {"Level", "level"},
      {"Song", "song"},       {"Picture", "background"},
      {"Path", "id"},         {"Illustrator", "illustration"}};
  for (const auto& [k, m] : keys) {
    auto it = meta.find(m);
    // A key that info.txt gives stays as it is, even when its value is empty.
    if (it == meta.end() || info.count(k)) continue;
    // A value that isn't text is written as JSON, so a level of 12 becomes "12".
    info[k] = it->is_string() ? it->get<std::string>() : it->dump();
  }
}

// Takes in every sub-folder; repair_folder() is what tells which of them hold something to
// convert.
std::vector<std::string> repair_candidates(const Env& env) {
  std::vector<std::string> out;
  const std::string charts = env.data_dir + "charts/";
  for (const auto& d : list_dirs(charts)) out.push_back(charts + d);
  return out;
}

RepairResult repair_folder(const std::string& folder, const MessageSink& message) {
  RepairResult r;
  auto text = core::read_file(folder + "/info.txt");
  // Without info.txt there is nothing to convert: the result comes back with neither an error nor
  // the converted flag, and no message is sent.
  if (!text) return r;
  const std::string shown = strip_extension(folder);
  // Returns r with the error filled in, together with any report lines gathered so far.
  auto skip = [&](std::string why) {
    r.error = std::move(why);
    say(message, "谱面" + shown + "无法转换：" + r.error, "error");
    return r;
  };
  core::InfoMap info = ChartConverter::parse_info_txt(*text);
  if (info.empty()) return skip("info.txt中没有内容");
  auto chart_it = info.find("Chart");
  if (chart_it == info.end() || chart_it->second.empty())
    return skip("info.txt没有写明谱面文件（Chart）");
  // The chart file is rewritten in place, so its name must stay inside the folder.
  if (!is_chart_file_name(chart_it->second))
    return skip("info.txt中的谱面文件名" + chart_it->second + "无效");
  std::string why;
  auto rpe = read_json(folder + "/" + chart_it->second, &why);
  if (!rpe) return skip(why);
  std::string problem = ChartConverter::rpe_chart_problem(*rpe);
  if (!problem.empty()) return skip(chart_it->second + problem);
  // Our own chart already lives here: writing data.json anew would orphan its chart file.
  if (is_file(folder + "/data.json"))
    return skip("文件夹中已有本程序的谱面（data.json），请先移走data.json或info.txt");

  const std::string chart_name = chart_it->second;
  fill_from_meta(info, *rpe);
  NvoFiles files = rpe_to_nvo_files(*rpe, info, r.report);
  // info.txt's name is used for the chart file and in data.json alike, so the two agree whatever
  // name the data conversion picked.
  files.chart_name = chart_name;
  files.data["chart"] = chart_name;
  for (const char* key : {"Song", "Picture"}) {
    auto it = info.find(key);
    if (it != info.end() && !is_file(folder + "/" + it->second))
      r.report.add(std::string("info.txt中的") + key + "文件" + it->second + "不在谱面文件夹中");
  }
  // An empty object stands for the data because song and picture were checked just above. This has
  // to come before staging, which empties files.chart.
  for (const auto& ref : referenced_files(Json::object(), files.chart, &r.report))
    if (!is_file(folder + "/" + ref)) r.report.add("谱面引用的文件" + ref + "不在谱面文件夹中");
  std::string staging = stage_nvo_files(folder, files, &why);
  if (staging.empty()) return skip(why);
  // The RPE original stays beside our chart, under a name of its own.
  std::string stem = chart_name.substr(0, chart_name.rfind('.'));
  // For a name like ".json" nothing is left before the dot, so the whole name serves as the stem.
  if (stem.empty()) stem = chart_name;
  // "1234.json" is kept as "1234.rpe.json", or as "1234.rpe_1.json" when that name is taken.
  std::string keep = stem + ".rpe.json";
  for (int i = 1; std::filesystem::exists(folder + "/" + keep); ++i)
    keep = stem + ".rpe_" + std::to_string(i) + ".json";
  // The original has to give up its name before the converted chart, which has the same one, moves
  // in. Up to here the folder's own files are untouched, so removing the staging folder is enough
  // to back out.
  if (std::rename((folder + "/" + chart_name).c_str(), (folder + "/" + keep).c_str()) != 0) {
    remove_tree(staging);
    return skip("无法保留原RPE谱面文件" + chart_name);
  }
  if (!move_staged(staging, folder, files, &why)) {
    // Put the RPE chart back so the folder is as it was; what moved in goes.
    std::remove((folder + "/data.json").c_str());
    // Only when the name is free, so that the rename doesn't run over a file already standing
    // there.
    if (!is_file(folder + "/" + chart_name))
      std::rename((folder + "/" + keep).c_str(), (folder + "/" + chart_name).c_str());
    return skip(why);
  }
  r.kept_original = keep;
  // info.txt goes last because it is what marks a folder for conversion; by now the converted
  // files are in place.
  if (std::remove((folder + "/info.txt").c_str()) != 0)
    say(message, "谱面" + shown + "的info.txt无法删除，下次修复会再次转换", "error");
  say(message, "谱面" + shown + "转换成功");
  say(message, "原RPE谱面文件已保留为" + keep);
  say_report(message, "谱面" + base_name(shown) + "：", r.report);
  r.converted = true;
  return r;
}

std::size_t fix_file(const Env& env, const MessageSink& message, const Progress& progress,
                     std::vector<RepairResult>* results) {
  std::vector<std::string> folders = repair_candidates(env);
  if (progress) progress(0, folders.size());
  std::size_t converted = 0;
  for (size_t i = 0; i < folders.size(); ++i) {
    RepairResult r = repair_folder(folders[i], message);
    if (r.converted) ++converted;
    // Gets an entry for each folder, also for those without an info.txt, while the returned count
    // covers converted ones only. The move leaves r unusable, so the count is taken first.
    if (results) results->push_back(std::move(r));
    if (progress) progress(i + 1, folders.size());
  }
  return converted;
}

// ---------------------------------------------------------------- RPE chart files

namespace {

// Our dump of a value placed `depth` levels down: every line break takes the tabs of its level.
// Texts hold no raw line breaks, so only the layout's own are touched.
void append_at(std::string& out, const Json& value, int depth) {
  std::string text = ChartConverter::dump(value);
  // Allows an eighth more than the text for the added tabs, to spare the string from growing step
  // by step.
  out.reserve(out.size() + text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    // At depth 2 a line that began with one tab ends up with three.
    if (c == '\n') out.append(static_cast<std::size_t>(depth), '\t');
  }
}

// A big RPE chart converted into the staging folder one judge line at a time, the chart file
// written as it goes (the same bytes as the whole-tree road) and the RPE text let go behind it:
// neither chart is ever held whole. Report lines come in the whole-tree road's order.
bool stage_streamed(const std::string& staging, const std::string& rpe_name, const Json& head,
                    const std::vector<std::string_view>& lines, base::MappedFile& text,
                    const core::InfoMap& info, core::ConversionReport& report, NvoFiles& files,
                    std::string* error) {
  // The data is converted before the chart here, because the chart file's name comes from it.
  // Separate reports allow the lines to be joined in the other order at the end, chart first.
  core::ConversionReport chart_report, data_report;
  Json meta = head.contains("META") ? head["META"] : Json::object();
  files.data = ChartConverter::data_rpe_to_nvo(info, meta, &data_report);
  files.editor = ChartConverter::editor_data_to_nvo(info);
  files.chart_name = files.data["chart"].get<std::string>();
  base::TempFile chart(staging + "/" + files.chart_name);
  if (!chart.ok()) {
    if (error) *error = chart.error();
    return false;
  }
  ChartConverter::LineByLine convert(head, &chart_report);
  // The frame around the lines is written by hand and has to match what dump() would give for the
  // whole tree: the same keys in the same order, tabs for indents and no line break at the end.
  std::string out = "{\n\t\"bpm_list\": ";
  append_at(out, convert.bpm_list, 1);
  out += ",\n\t\"lines_list\": ";
  // No lines give "[]" on one line; otherwise the closing bracket is added after the loop, on a
  // line of its own.
  out += lines.empty() ? "[]" : "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string why;
    // lines[i] is a view into the mapped file, so each line is parsed only when its turn comes and
    // its tree is dropped at the end of the round.
    auto rpe_line = ChartConverter::parse(lines[i], &why);
    if (!rpe_line) {
      if (error) *error = rpe_name + why;  // as the whole-tree road says it
      return false;
    }
    out += i ? ",\n\t\t" : "\n\t\t";
    append_at(out, convert.line(*rpe_line), 2);
    // Text is collected up to 4 MiB before it is written, so memory stays bounded without a write
    // for every line.
    if (out.size() >= (4u << 20)) {
      if (!chart.write(out, error)) return false;
      out.clear();
    }
    // The offset is the end of the line just converted. This relies on the views standing in file
    // order, and no earlier line may be read after it.
    text.release_before(static_cast<std::size_t>(lines[i].data() + lines[i].size() - text.data()));
  }
  // Has to come before chart_report is read below. What is left in out is written together with
  // the closing part.
  convert.finish();
  if (!lines.empty()) out += "\n\t]";
  out += ",\n\t\"version\": \"";
  out += ChartConverter::nvo_version;
  out += "\"\n}";
  if (!chart.write(out, error) || !chart.commit(error)) return false;
  if (!core::write_file_atomic(staging + "/data.json", ChartConverter::dump(files.data), error) ||
      !core::write_file_atomic(staging + "/.editor", ChartConverter::dump(files.editor), error))
    return false;
  // The caller's report is only added to once the three files are written, so a failure on the way
  // leaves it as it was.
  for (const auto& l : chart_report.lines()) report.add(l);
  for (const auto& l : data_report.lines()) report.add(l);
  return true;
}

}  // namespace

// Takes one of two roads. If split_chart() can cut the text into a head and its judge lines, the
// chart is converted line by line from the mapped file; otherwise the text is parsed as one tree
// and goes through the same staging as a repair. Both have the loader open the result before it
// moves into out_dir.
bool convert_rpe_file(const std::string& rpe_path, const std::string& info_path,
                      const std::string& out_dir, core::ConversionReport& report,
                      std::string* error) {
  base::MappedFile text;
  if (!text.open(rpe_path, 64)) {
    if (error) *error = base_name(rpe_path) + "无法读取";
    return false;
  }
  Json head;
  std::vector<std::string_view> lines;
  std::optional<Json> whole;
  if (!ChartConverter::split_chart({text.data(), text.size()}, text.readable(), head, lines)) {
    std::string why;
    whole = ChartConverter::parse({text.data(), text.size()}, &why);
    if (!whole) {
      if (error) *error = base_name(rpe_path) + why;
      return false;
    }
    // The parsed tree holds its own copy of the texts, so the mapping can go. From here on the
    // views in lines must not be used.
    text.close();
  }
  // Refers to the tree or to the head, whichever road is taken. On the tree road it dangles after
  // whole.reset() below, so its last use has to stay above that.
  const Json& top = whole ? *whole : head;
  std::string problem = ChartConverter::rpe_chart_problem(top);
  if (!problem.empty()) {
    if (error) *error = base_name(rpe_path) + problem;
    return false;
  }
  core::InfoMap info;
  if (!info_path.empty()) {
    auto info_text = core::read_file(info_path);
    if (!info_text) {
      if (error) *error = base_name(info_path) + "无法读取";
      return false;
    }
    info = ChartConverter::parse_info_txt(*info_text);
  }
  fill_from_meta(info, top);
  // operator[] adds an empty "Chart" when there is none, which then falls through to the fallback.
  // A missing name is replaced silently; only a bad one that was given is reported.
  if (!is_chart_file_name(info["Chart"])) {
    std::string fallback = base_name(rpe_path);
    if (!is_chart_file_name(fallback)) fallback = "chart.json";
    if (!info["Chart"].empty())
      report.add("info.txt中的谱面文件名" + info["Chart"] + "无效，已改用" + fallback);
    info["Chart"] = fallback;
  }
  if (!make_dirs(out_dir, error)) return false;
  std::string staging;
  NvoFiles files;
  if (whole) {
    files = rpe_to_nvo_files(*whole, info, report);
    // Frees the source tree before the load check opens the converted chart, so the two needn't be
    // in memory together.
    whole.reset();
    staging = stage_nvo_files(out_dir, files, error);
  } else {
    staging = out_dir + "/" + staging_name;
    remove_tree(staging);  // a leftover of an interrupted run
    if (!make_dirs(staging, error)) return false;
    bool ok =
        stage_streamed(staging, base_name(rpe_path), head, lines, text, info, report, files, error);
    // Closes the mapping before the load check for the same reason; the views in lines end with
    // it.
    text.close();
    std::string why = ok ? load_problem(staging) : "";
    if (!why.empty()) {
      if (error) *error = "转换结果无法打开：" + why;
      ok = false;
    }
    if (!ok) {
      remove_tree(staging);
      return false;
    }
  }
  // An empty staging name means stage_nvo_files() failed and has already filled in the error.
  return !staging.empty() && move_staged(staging, out_dir, files, error);
}

bool convert_nvo_folder(const std::string& chart_dir, const std::string& out_json,
                        const std::string& info_out, core::ConversionReport& report,
                        std::string* error) {
  auto data = read_json(chart_dir + "/data.json", error);
  if (!data) return false;
  std::string chart_name = text_of(*data, "chart", "");
  if (!is_chart_file_name(chart_name)) {
    if (error) *error = "data.json中的谱面文件名无效：" + chart_name;
    return false;
  }
  auto chart = read_json(chart_dir + "/" + chart_name, error);
  if (!chart) return false;
  std::string why;
  Json editor = Json::object();
  // .editor is optional: if it can't be read, its error is dropped and the conversion goes on with
  // an empty object.
  if (auto e = read_json(chart_dir + "/.editor", &why)) editor = std::move(*e);
  core::InfoList info = ChartConverter::info_nvo_to_rpe(*data, editor, &report);
  Json rpe = ChartConverter::chart_nvo_to_rpe(*chart, info, &report);
  if (!core::write_file_atomic(out_json, ChartConverter::dump(rpe), error)) return false;
  // An empty info_out means no info.txt is wanted. It is written second, so if this fails the
  // chart file is already there.
  if (!info_out.empty() &&
      !core::write_file_atomic(info_out, ChartConverter::get_info_txt(info), error))
    return false;
  return true;
}

// ---------------------------------------------------------------- skins

std::vector<SkinImportResult> import_skins(const Env& env, const std::vector<std::string>& files,
                                           const MessageSink& message, const Progress& progress) {
  std::vector<SkinImportResult> results;
  if (progress) progress(0, files.size());
  const std::string skins = env.data_dir + "skins/";
  for (size_t i = 0; i < files.size(); ++i) {
    SkinImportResult r;
    r.source = files[i];
    const std::string file_name = base_name(files[i]);
    // Ends a skin both ways: a text means failure, "" means success. It stores a copy of r, so
    // folder and ok must be set before the call, and each skin calls it exactly once to keep
    // results and progress in step.
    auto finish = [&](const std::string& error_text) {
      if (!error_text.empty()) {
        r.error = error_text;
        say(message, error_text, "error");
      }
      results.push_back(r);
      if (progress) progress(i + 1, files.size());
    };
    std::string why;
    platform::ZipReader zip;
    if (!zip.open(files[i], &why)) {
      finish(file_name + "导不进来！！！");
      continue;
    }
    // A .editor at the top is taken as the sign of a chart, so this test comes before the one for
    // data.json, which a chart has as well.
    if (zip.find(".editor") >= 0) {
      finish("请导入皮肤而不是谱面喵～");
      continue;
    }
    if (zip.find("data.json") < 0) {
      finish(file_name + "不符合文件格式导不了！！！");
      continue;
    }
    std::string name = folder_name_for(files[i]);
    std::string tmp;
    std::vector<std::string> skipped;
    // The chain stops at the first failure, which leaves its reason in why. tmp is non-empty only
    // if the temp folder was made, so the cleanup below applies to a failed extraction.
    if (!make_dirs(skins, &why) || (tmp = make_temp_dir(env.data_dir, &why)).empty() ||
        !extract_all(zip, tmp, &skipped, &why)) {
      if (!tmp.empty()) remove_tree(tmp);
      finish("皮肤" + file_name + "导入失败：" + why);
      continue;
    }
    r.folder = free_folder(skins, name);
    if (std::rename(tmp.c_str(), r.folder.c_str()) != 0) {
      remove_tree(tmp);
      finish("皮肤" + file_name + "导入失败：无法创建文件夹" + r.folder);
      continue;
    }
    if (!skipped.empty())
      say(message,
          file_name + "中有" + std::to_string(skipped.size()) + "个文件的路径不安全，已跳过",
          "warn");
    // A changed name means that free_folder() found the first one taken and added a number.
    if (r.folder != skins + name)
      say(message, "皮肤文件夹" + name + "已存在，已导入为" + base_name(r.folder), "warn");
    say(message, "导入了" + file_name + "喵~");
    r.ok = true;
    finish("");
  }
  remove_empty_temp_root(env.data_dir);
  return results;
}

// Packs only the files directly in skin_dir, without its sub-folders. Names that aren't plain are
// passed over silently, and a file that can't be added ends the work before the commit.
bool build_skin_template(const std::string& skin_dir, const std::string& zip_path,
                         std::string* error) {
  std::vector<std::string> files = list_files(skin_dir);
  if (files.empty()) {
    if (error) *error = "皮肤文件夹" + skin_dir + "是空的或不存在";
    return false;
  }
  platform::ZipWriter zip;
  if (!zip.open(zip_path, error)) return false;
  for (const auto& f : files)
    if (base::is_plain_name(f) && !zip.add_file(f, skin_dir + "/" + f, error)) return false;
  return zip.commit(error);
}

bool export_ex(const Env& env, const MessageSink& message) {
  std::string why;
  if (!build_skin_template(env.assets_dir + "images/skins/nvo",
                           env.storage_root + "NVODEFAULTSKIN.zip", &why)) {
    say(message, "皮肤模板复制失败：" + why, "error");
    return false;
  }
  say(message, "皮肤模板已被复制到" + env.storage_root);
  return true;
}

}  // namespace packages
