/*
 * Lets the user walk folders and pick a folder, one file or several, then hands the chosen paths
 * to a callback. Opening, clicking a folder, going up and typing a path all pass through go(),
 * which changes the folder and rebuilds the entry list. Selections are stored as full paths, not
 * list positions, so they outlive a rebuild. Confirm and cancel both end in finish(), which closes
 * the chooser and answers once.
 */
#include "shell/file_chooser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/library.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

std::string with_slash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// Tidies the path as text, without touching the disk: "/a/b/../c/" becomes "/a/c". Dropping the
// end slash gives one spelling per folder, which string comparisons need; the root keeps its
// slash.
std::string normal(const std::string& p) {
  fs::path n = fs::path(p).lexically_normal();
  std::string s = n.string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "/" : s;
}

}  // namespace

void FileChooser::open(Mode mode, const std::string& start_dir, const std::string& title,
                       std::function<void(std::vector<std::string>)> answer) {
  open_ = true;
  mode_ = mode;
  title_ = title;
  answer_ = std::move(answer);
  selection_.clear();
  typed.clear();
  std::error_code ec;
  // Runs after the clearing above because a start path that names a file selects that file. If the
  // path cannot be opened, the working directory is used.
  if (!go(start_dir)) go(fs::current_path(ec).string());
}

void FileChooser::move_cursor(int delta) {
  if (entries_.empty()) return;
  long c = static_cast<long>(cursor_) + delta;
  // Signed arithmetic lets a step above the first entry go negative and be clamped to 0 instead of
  // wrapping.
  cursor_ = static_cast<std::size_t>(std::clamp(c, 0L, static_cast<long>(entries_.size()) - 1));
}

void FileChooser::refresh() {
  cursor_ = 0;
  entries_.clear();
  error_.clear();
  std::error_code ec;
  fs::directory_iterator it(dir_, ec), end;
  if (ec) error_ = "无法读取文件夹: " + dir_;
  // An error while stepping ends the loop, and entries read so far stay listed.
  for (; !ec && it != end; it.increment(ec)) {
    Entry e;
    e.name = it->path().filename().string();
    std::error_code e2;
    e.folder = it->is_directory(e2);
    if (!e.folder) {
      e.size = it->file_size(e2);
      // On failure file_size returns the largest possible number, which would show as a huge file.
      if (e2) e.size = 0;
    }
    auto ft = it->last_write_time(e2);
    if (!e2) {
      // GCC 12 lacks clock_cast; shift by the two clocks' current difference.
      auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          ft - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
      e.modified = std::chrono::system_clock::to_time_t(sys);
    }
    if (mode_ == Mode::Folder && !e.folder) continue;
    entries_.push_back(std::move(e));
  }
  // Folders come first, then natural order of names within each group.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return natural_less(a.name, b.name);
  });
}

// Accepts a folder or, outside Folder mode, a file, which opens its parent and selects it. Any
// other path returns false and leaves folder, list and selection unchanged.
bool FileChooser::go(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::string p = normal(path);
  if (fs::is_directory(p, ec)) {
    dir_ = p;
    if (mode_ == Mode::Folder) selection_.clear();
    refresh();
    return true;
  }
  if (mode_ != Mode::Folder && fs::is_regular_file(p, ec)) {
    dir_ = normal(fs::path(p).parent_path().string());
    refresh();
    if (mode_ == Mode::OneFile) selection_.clear();
    // A file already chosen is not added twice; unlike activate(), this does not toggle it off.
    if (std::find(selection_.begin(), selection_.end(), p) == selection_.end())
      selection_.push_back(p);
    return true;
  }
  return false;
}

bool FileChooser::up() {
  if (dir_ == "/") return false;
  return go(fs::path(dir_).parent_path().string());
}

void FileChooser::activate(std::size_t i) {
  if (i >= entries_.size()) return;
  const Entry& e = entries_[i];
  std::string p = with_slash(dir_) + e.name;
  if (e.folder) {
    // go() rebuilds entries_, leaving e dangling, so the path was copied beforehand and the method
    // returns right after.
    go(p);
    return;
  }
  if (mode_ == Mode::OneFile) {
    selection_ = {p};
  } else if (mode_ == Mode::Files) {
    auto it = std::find(selection_.begin(), selection_.end(), p);
    if (it == selection_.end())
      selection_.push_back(p);
    else
      selection_.erase(it);
  }
}

bool FileChooser::selected(std::size_t i) const {
  if (i >= entries_.size()) return false;
  std::string p = with_slash(dir_) + entries_[i].name;
  return std::find(selection_.begin(), selection_.end(), p) != selection_.end();
}

void FileChooser::submit_typed() {
  if (typed.empty()) return;
  std::string p = typed;
  if (p[0] != '/') p = with_slash(dir_) + p;
  // The message is set after go(), since a successful refresh clears error_.
  if (!go(p)) error_ = "找不到: " + typed;
}

// In Folder mode an empty selection means the folder on show. In the file modes it is passed on as
// an empty list, the same answer as cancel.
void FileChooser::confirm() {
  std::vector<std::string> out = selection_;
  if (mode_ == Mode::Folder && out.empty()) out.push_back(dir_);
  finish(std::move(out));
}

void FileChooser::cancel() { finish({}); }

void FileChooser::finish(std::vector<std::string> paths) {
  open_ = false;
  // The callback is moved out and cleared before it runs, so it may open the chooser again without
  // its new callback being wiped.
  auto answer = std::move(answer_);
  answer_ = nullptr;
  if (answer) answer(std::move(paths));
}

std::string FileChooser::size_text(std::uintmax_t bytes, bool folder) {
  if (folder) return "文件夹";
  char buf[32];
  // Steps are powers of 1024: 1023 gives "1023 B" and 1536 gives "1.5 KB".
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%ju B", bytes);
  else if (bytes < 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
  else if (bytes < 1024ull * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1024.0 * 1024));
  else
    std::snprintf(buf, sizeof buf, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
  return buf;
}

std::string FileChooser::date_text(std::time_t t) {
  // Zero is treated as an unknown time and gives empty text, not a 1970 date.
  if (t == 0) return "";
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

}  // namespace shell
