/*
 * Keeps dated copies of a chart folder's files, lists them and puts one back. keep_version links
 * or copies the files into a temporary folder, renames that to a time-based id and then drops the
 * oldest versions beyond the limits. restore_version first loads the stored texts in a scratch
 * scene, stages them beside the targets, has keep_version store the current files and commits
 * last, so a failure before the commit leaves the current files in place. Newest and oldest are
 * told apart by sorting the ids as text.
 */
#include "core/versions.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/beat_time.h"
#include "core/chart_file.h"
#include "core/play_scene.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// The chart file named by a data.json, or "" when it names none we may use. Lenient on the
// other keys: keeping what is there beats keeping nothing.
std::string chart_name_of(const std::string& info_path) {
  auto text = base::read_file(info_path);
  if (!text) return "";
  // With exceptions turned off, a syntax error gives a discarded value, which fails the is_object
  // test below.
  nlohmann::json info = nlohmann::json::parse(*text, nullptr, false);
  if (!info.is_object()) return "";
  auto it = info.find("chart");
  if (it == info.end() || !it->is_string()) return "";
  std::string name = it->get<std::string>();
  // Callers append this name to a folder path, so one that is not a plain name is treated as
  // missing.
  return base::is_plain_name(name) ? name : "";
}

// The three files of a chart folder by the names its data.json gives, those that exist.
std::vector<std::string> chart_files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // `folder` must already end in a slash, because names are appended to it directly.
  std::string chart = chart_name_of(folder + "data.json");
  for (const std::string& n : {chart, std::string("data.json"), std::string(".editor")})
    if (!n.empty() && fs::is_regular_file(folder + n, ec)) names.push_back(n);
  return names;
}

std::string version_id_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  char out[48];
  // Zero padding keeps text order equal to time order within a second: -042 sorts before -123.
  std::snprintf(out, sizeof out, "%s-%03d", buf, static_cast<int>(ms.count()));
  return out;
}

// "20261230-115219-042" -> "2026-12-30 11:52:19"; anything else as it is.
std::string display_time(const std::string& id) {
  // Fifteen characters cover the substrings below; the milliseconds and any suffix are dropped.
  if (id.size() < 15 || id[8] != '-') return id;
  return id.substr(0, 4) + "-" + id.substr(4, 2) + "-" + id.substr(6, 2) + " " + id.substr(9, 2) +
         ":" + id.substr(11, 2) + ":" + id.substr(13, 2);
}

bool same_file_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Two hard links to one file are equivalent, so a file still linked from the newest version is
  // settled without reading it.
  if (fs::equivalent(a, b, ec)) return true;
  // A failed file_size returns the largest value: one missing file then differs in size, and two
  // missing files are caught by `ec`.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  auto x = base::read_file(a.string()), y = base::read_file(b.string());
  return x && y && *x == *y;
}

std::uint64_t folder_size(const fs::path& dir) {
  std::uint64_t total = 0;
  std::error_code ec;
  // Counts regular files directly in the folder. A hard-linked file counts in full, though it
  // shares its disk space with its other names.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) total += it->file_size(e2);
  }
  return total;
}

// Version folders, oldest first (ids sort by time).
std::vector<std::string> version_ids(const std::string& dir) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code e2;
    if (it->is_directory(e2) && !base::is_temp_name(name) && name[0] != '.') ids.push_back(name);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Hard link, or a flushed copy where links are refused (FAT-like shared storage).
bool link_or_copy(const std::string& from, const std::string& to, std::string* error) {
  // A link shares its bytes with the live file, so chart files must be replaced by new files and
  // not written in place, or the kept version would change with them.
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  return base::copy_file_atomic(from, to, error);
}

}  // namespace

// Applying it twice changes nothing, so the functions here take folders with or without the slash
// and can pass them on to each other.
std::string with_slash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string keep_dir(const std::string& chart_folder) {
  return with_slash(chart_folder) + kKeepFolder + "/";
}

std::string versions_dir(const std::string& chart_folder) {
  return keep_dir(chart_folder) + "versions/";
}

KeepResult keep_version(const std::string& chart_folder, const VersionLimits& limits) {
  KeepResult r;
  const std::string folder = with_slash(chart_folder);
  const std::string dir = versions_dir(folder);
  std::vector<std::string> names = chart_files(folder);
  if (names.empty()) return r;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {false, false, "无法保存历史版本: " + dir + ": " + ec.message()};
  base::remove_leftovers(dir);
  auto ids = version_ids(dir);
  if (!ids.empty()) {
    fs::path newest = fs::path(dir) / ids.back();
    // .editor holds only the clock and the date of the save: a chart that did not change since
    // the newest version (an auto-save without edits) makes no new one.
    bool same = true;
    for (const auto& n : names)
      if (n != ".editor") same = same && same_file_bytes(folder + n, newest / n);
    // The count catches what the loop cannot see: an .editor on one side only, or a file that only
    // the version still has.
    if (same && chart_files(newest.string() + "/").size() == names.size()) return r;
  }
  std::string err;
  // Staging inside `dir` lets the later rename stay on one file system, so an id appears only once
  // its folder is complete.
  std::string staging = base::make_temp_dir(dir, &err);
  if (staging.empty()) return {false, false, "无法保存历史版本: " + err};
  for (const auto& n : names) {
    if (!link_or_copy(folder + n, staging + "/" + n, &err)) {
      fs::remove_all(staging, ec);
      return {false, false, "无法保存历史版本: " + err};
    }
  }
  std::string id = version_id_now();
  // Versions made in the same millisecond get a suffix: ...-042 is followed by ...-042-2, which
  // still sorts after it.
  for (int k = 2; fs::exists(dir + id, ec); ++k) id = version_id_now() + "-" + std::to_string(k);
  fs::rename(staging, dir + id, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return {false, false, "无法保存历史版本: " + dir + id + ": " + ec.message()};
  }
  r.kept = true;

  // The oldest go first, until both limits hold.
  ids = version_ids(dir);
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const auto& v : ids) total += sizes.emplace_back(folder_size(fs::path(dir) / v));
  std::size_t drop = 0;
  // With limits.count 3 and five versions, `drop` stops at 2 if the remaining bytes fit. The first
  // test ends the loop when nothing is left to remove.
  while (drop < ids.size() &&
         (static_cast<int>(ids.size() - drop) > limits.count || total > limits.bytes)) {
    total -= sizes[drop];
    fs::remove_all(fs::path(dir) / ids[drop], ec);
    ++drop;
  }
  // All versions were dropped, the one just made among them, so `kept` goes back to false. The
  // shift turns bytes into MB: 209715200 gives 200.
  if (drop == ids.size()) {
    r.kept = false;
    r.message = "谱面超过历史版本的容量上限（" + std::to_string(limits.bytes >> 20) +
                " MB），这次没有保存历史版本";
  }
  return r;
}

std::vector<VersionInfo> list_versions(const std::string& chart_folder) {
  std::vector<VersionInfo> out;
  const std::string dir = versions_dir(chart_folder);
  auto ids = version_ids(dir);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    VersionInfo v;
    v.id = *it;
    v.time = display_time(v.id);
    fs::path p = fs::path(dir) / v.id;
    v.size = folder_size(p);
    std::error_code ec;
    v.chart = chart_name_of(p.string() + "/data.json");
    // The first check that fails sets the problem shown. Such a version is still listed, with its
    // time and size.
    if (!fs::is_regular_file(p / "data.json", ec))
      v.problem = "缺少 data.json";
    else if (v.chart.empty())
      v.problem = "data.json 读不出来";
    else if (!fs::is_regular_file(p / v.chart, ec))
      v.problem = "缺少谱面文件 " + v.chart;
    out.push_back(std::move(v));
  }
  return out;
}

LoadResult check_chart_texts(const std::string& info_text, const std::string& chart_text,
                             const std::string& what, std::string* normalized) {
  nlohmann::json info = nlohmann::json::parse(info_text, nullptr, false);
  if (!info.is_object()) return LoadResult::fail(what + ": data.json: not a JSON map");
  // Loading sets the global tempo list; whatever was open keeps its own.
  BpmList bpm = Game.bpm_list;
  double base_bpm = Game.bpm;
  LoadResult r;
  {
    // The inner block destroys the scratch scene before the globals are put back. `normalized` is
    // written while the scene and its tempo list are still in place, and stays untouched when
    // loading fails.
    PlayScene scratch;
    r = scratch.load_chart_text(chart_text, what);
    if (r && normalized) *normalized = write_chart_text(scratch);
  }
  Game.bpm_list = std::move(bpm);
  Game.bpm = base_bpm;
  return r;
}

LoadResult restore_version(const std::string& chart_folder, const std::string& id,
                           const VersionLimits& limits) {
  const std::string folder = with_slash(chart_folder);
  // The id becomes part of a path, so it has to be a single plain name before anything is looked
  // up.
  if (!base::is_plain_name(id)) return LoadResult::fail("没有这个历史版本: " + id);
  const std::string from = versions_dir(folder) + id + "/";
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return LoadResult::fail("没有这个历史版本: " + id);
  std::string err;
  auto info = base::read_file(from + "data.json", &err);
  if (!info) return LoadResult::fail("历史版本读不出来: " + err);
  std::string chart = chart_name_of(from + "data.json");
  if (chart.empty()) return LoadResult::fail("历史版本读不出来: " + from + "data.json: chart");
  auto text = base::read_file(from + chart, &err);
  if (!text) return LoadResult::fail("历史版本读不出来: " + err);
  if (auto r = check_chart_texts(*info, *text, from + chart); !r)
    return LoadResult::fail("历史版本读不出来: " + r.error);
  // Optional: a version without .editor leaves the folder's current one as it is.
  auto editor = base::read_file(from + ".editor");

  // Staged beside the targets before the current files are kept, so the rotation that keeping
  // does can never take the version being restored.
  std::vector<base::TempFile> files;
  // `all` holds pointers into `files`, so the vector must not reallocate. Three is the most that
  // can be staged; staging a further file means raising this number.
  files.reserve(3);
  std::vector<base::TempFile*> all;
  auto stage = [&](const std::string& name, const std::string& data) {
    base::TempFile& f = files.emplace_back(folder + name);
    if (!f.ok()) {
      err = f.error();
      return false;
    }
    all.push_back(&f);
    return f.write(data, &err);
  };
  if (!stage(chart, *text) || !stage("data.json", *info) || (editor && !stage(".editor", *editor)))
    return LoadResult::fail("无法恢复历史版本: " + err);
  // The test is on `ok`, not `kept`: keep_version sets `ok` to false only when storing failed, so
  // unchanged files or a version over the size limit do not stop the restore.
  KeepResult kept = keep_version(folder, limits);
  if (!kept.ok) return LoadResult::fail(kept.message + "；没有恢复，原来的文件没有改动");
  if (!base::commit_all(all, &err)) return LoadResult::fail("无法恢复历史版本: " + err);
  return {};
}

}  // namespace core
