#include "shell/library.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "core/file_io.h"
#include "core/versions.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace shell {

namespace {

std::string field(const json& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return "Unknow";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      std::size_t ei = si, ej = sj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Compare by length first so numbers of any size work without overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    char x = lower(a[i]), y = lower(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

std::vector<ChartEntry> load_charts(const std::string& charts_dir) {
  std::vector<ChartEntry> list;
  std::error_code ec;
  fs::directory_iterator it(charts_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_directory(e2)) continue;
    std::string folder = it->path().filename().string();
    auto text = core::read_file(it->path().string() + "/data.json");
    if (!text) continue;
    json info = json::parse(*text, nullptr, false);
    if (info.is_discarded() || !info.is_object()) continue;
    ChartEntry e;
    e.name = field(info, "name");
    e.artist_text = "作曲: " + field(info, "artist");
    e.charter_text = "作谱: " + field(info, "charter");
    e.illustrator_text = "作画: " + field(info, "illustrator");
    e.illustration = field(info, "illustration");
    e.file = std::move(folder);
    e.info = std::move(info);
    list.push_back(std::move(e));
  }
  std::stable_sort(list.begin(), list.end(), [](const ChartEntry& a, const ChartEntry& b) {
    return natural_less(a.name, b.name);
  });
  return list;
}

namespace {

std::string without_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Copies the tree under `from` into `to` (which exists). A link is copied as the file it names
// when that file lies inside `root`; any other link refuses the copy, so nothing from outside the
// chart folder is pulled in.
std::string copy_tree(const fs::path& from, const fs::path& to, const fs::path& root) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    // A copy is a new chart: the recovery copy and the saved versions stay with the original.
    if (!(from == root && it->path().filename() == core::kKeepFolder)) entries.push_back(*it);
  if (ec) return from.string() + ": " + ec.message();
  // data.json last: a staging folder left by a crash is never taken for a chart.
  std::stable_partition(entries.begin(), entries.end(), [](const fs::directory_entry& e) {
    return e.path().filename() != "data.json";
  });
  for (const auto& e : entries) {
    fs::path dst = to / e.path().filename();
    auto st = e.symlink_status(ec);
    if (ec) return e.path().string() + ": " + ec.message();
    if (fs::is_symlink(st)) {
      fs::path real = fs::canonical(e.path(), ec);
      auto rel = real.lexically_relative(root);
      bool inside = !ec && !rel.empty() && *rel.begin() != ".." && fs::is_regular_file(real, ec);
      if (!inside) return e.path().string() + ": 链接指向谱面文件夹之外，未复制";
      fs::copy_file(real, dst, ec);
    } else if (fs::is_directory(st)) {
      if (!fs::create_directory(dst, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
      if (ec) return dst.string() + ": " + ec.message();
      if (auto why = copy_tree(e.path(), dst, root); !why.empty()) return why;
      continue;
    } else if (fs::is_regular_file(st)) {
      fs::copy_file(e.path(), dst, ec);
    } else {
      continue;  // sockets, pipes and devices are no chart's files
    }
    if (ec) return e.path().string() + ": " + ec.message();
  }
  return "";
}

}  // namespace

ChartActionResult copy_chart(const std::string& chart_folder) {
  ChartActionResult r;
  std::error_code ec;
  std::string source = without_trailing_slash(chart_folder);
  if (!fs::is_directory(source, ec)) {
    r.message = "找不到谱面文件夹: " + chart_folder;
    r.type = "error";
    return r;
  }
  std::string target = source;
  while (fs::exists(fs::symlink_status(target, ec))) target += "_Copy";
  fs::path dest(target);
  std::string failed;
  fs::path staging;
  fs::path root = fs::canonical(source, ec);
  if (ec) {
    failed = source + ": " + ec.message();
  } else if (staging = base::make_temp_dir(dest.parent_path().string(), &failed);
             !staging.empty()) {
    failed = copy_tree(root, staging, root);
    if (failed.empty()) {
      fs::rename(staging, dest, ec);
      if (ec) failed = target + ": " + ec.message();
    }
  }
  if (!failed.empty()) {
    std::error_code ignore;
    if (!staging.empty()) fs::remove_all(staging, ignore);
    r.message = "复制谱面失败: " + failed;
    r.type = "error";
    return r;
  }
  r.ok = true;
  r.folder = target;
  return r;
}

ChartActionResult delete_chart(const std::string& chart_folder) {
  ChartActionResult r;
  std::error_code ec;
  std::string folder = without_trailing_slash(chart_folder);
  if (!fs::is_directory(folder, ec)) {
    r.message = "找不到谱面文件夹: " + chart_folder;
    r.type = "error";
    return r;
  }
  // A chart folder that is a link: the link goes, whatever it points to stays.
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    if (fs::remove(folder, ec)) {
      r.ok = true;
      return r;
    }
    r.message = "删除谱面未完成: " + folder + ": " + ec.message();
    r.type = "error";
    return r;
  }
  std::string failed;
  fs::path data = fs::path(folder) / "data.json";
  if (fs::exists(fs::symlink_status(data, ec)) && !fs::remove(data, ec))
    failed = data.string() + ": " + ec.message();
  if (failed.empty()) {
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      if (!it->is_directory(e2) || it->is_symlink(e2)) files.push_back(it->path());
    }
    if (ec) failed = folder + ": " + ec.message();
    for (const auto& f : files) {
      std::error_code e2;
      fs::remove(f, e2);  // a link itself, never its target
      if (e2 && failed.empty()) failed = f.string() + ": " + e2.message();
    }
  }
  if (failed.empty()) {
    std::error_code e2;
    // The recovery copy and saved versions belong to the chart and go with it.
    fs::path keep = fs::path(folder) / core::kKeepFolder;
    if (fs::exists(fs::symlink_status(keep, e2)) && (fs::remove_all(keep, e2), e2))
      failed = keep.string() + ": " + e2.message();
    // A folder that still holds sub-folders stays; without data.json it is no longer listed.
    if (failed.empty()) fs::remove(folder, e2);
  }
  if (!failed.empty()) {
    r.message = "删除谱面未完成: " + failed;
    r.type = "error";
    return r;
  }
  r.ok = true;
  return r;
}

bool PageStrip::press(int page, bool* left_settings) {
  if (left_settings) *left_settings = false;
  if (page < 0 || page >= pages_ || page == current_ || animating()) return false;
  if (left_settings) *left_settings = current_ == kSettingsPage;
  from_ = current_;
  current_ = page;
  elapsed_ = 0;
  return true;
}

void PageStrip::advance(double dt) {
  if (!animating()) return;
  elapsed_ += dt;
  if (elapsed_ >= kDuration) from_ = -1;
}

PageStrip::Placement PageStrip::placement(int page) const {
  Placement p;
  if (!animating()) {
    p.visible = page == current_;
    p.opacity = p.visible ? 1.f : 0.f;
    return p;
  }
  // Circular ease (in-out) over the whole slide.
  double t = std::clamp(elapsed_ / kDuration, 0.0, 1.0);
  double e = t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                     : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
  float dir = current_ > from_ ? 1.f : -1.f;  // new page comes from the right when moving right
  if (page == current_) {
    p.visible = true;
    p.x = static_cast<float>(80 * dir * (1 - e));
    p.opacity = static_cast<float>(e);
  } else if (page == from_) {
    p.visible = true;
    p.x = static_cast<float>(-80 * dir * e);
    p.opacity = static_cast<float>(1 - e);
  }
  return p;
}

}  // namespace shell
