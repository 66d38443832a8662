/*
 * Lists and checks folders, makes and clears temporary ones, and unpacks zip archives within a
 * size budget. An import runs unpack_limit_problem() on the sizes the archive claims, then
 * make_temp_dir(), then extract_items(), which counts what has landed on disk; the caller renames
 * the finished folder into place. Most file-system calls here take an error code, so a folder that
 * can't be read looks like an empty or missing one.
 */
#include "packages/fs_util.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "base/files.h"

namespace fs = std::filesystem;

namespace packages::detail {

namespace {

// Both type checks follow links, so a link to a folder is listed as a folder. Entries that are
// neither kind, or whose type can't be read, are left out.
std::vector<std::string> list(const std::string& dir, bool dirs) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    bool d = it->is_directory(e2);
    bool f = it->is_regular_file(e2);
    if ((dirs && d) || (!dirs && f)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<std::string> list_files(const std::string& dir) { return list(dir, false); }
std::vector<std::string> list_dirs(const std::string& dir) { return list(dir, true); }

bool is_dir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool make_dirs(const std::string& path, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  // Asks the disk again, because create_directories() also returns false when it had nothing to
  // create.
  if (fs::is_directory(path)) return true;
  if (error) *error = "无法创建文件夹" + path + (ec ? "：" + zh_reason(ec) : "");
  return false;
}

std::string zh_reason(const std::error_code& ec) {
  using E = std::errc;
  static const std::pair<E, const char*> known[] = {
      {E::no_such_file_or_directory, "文件或文件夹不存在"},
      {E::permission_denied, "没有权限"},
      {E::operation_not_permitted, "没有权限"},
      {E::read_only_file_system, "磁盘是只读的"},
      {E::no_space_on_device, "磁盘空间不足"},
      {E::filename_too_long, "文件名太长"},
      {E::file_exists, "已有同名的文件"},
      {E::not_a_directory, "路径中有一段是文件而不是文件夹"},
      {E::is_a_directory, "这是一个文件夹"},
      {E::directory_not_empty, "文件夹不是空的"},
      {E::too_many_symbolic_link_levels, "链接层数太多"},
      {E::io_error, "读写出错"}};
  // Comparing with std::errc goes through the portable error condition, so the platform's own
  // codes match too. A code outside the table is shown by its number.
  for (const auto& [code, text] : known)
    if (ec == code) return text;
  return "系统错误" + std::to_string(ec.value());
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string free_folder(const std::string& parent, const std::string& name) {
  std::error_code ec;
  std::string p = parent + name;
  // symlink_status() doesn't follow links, so a dangling link counts as a taken name. With "song"
  // and "song_1" present the result is "song_2".
  for (int i = 1; fs::exists(fs::symlink_status(p, ec)); ++i)
    p = parent + name + "_" + std::to_string(i);
  return p;
}

void remove_temp_leftovers(const std::string& data_dir) {
  const std::string root = data_dir + ".tmp/";
  base::remove_leftovers(root);
  // Earlier imports named their folders "work-<digits>".
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    // Needs at least one digit after the dash: "work-12" goes, "work-" and "work-1a" stay. A link
    // to a folder is not a directory to symlink_status(), so it stays as well.
    if (n.size() > 5 && n.rfind("work-", 0) == 0 &&
        n.find_first_not_of("0123456789", 5) == std::string::npos &&
        fs::is_directory(it->symlink_status(e2)))
      fs::remove_all(it->path(), e2);
  }
}

std::string make_temp_dir(const std::string& data_dir, std::string* error) {
  std::string root = data_dir + ".tmp/";
  if (!make_dirs(root, error)) return "";
  remove_temp_leftovers(data_dir);
  return base::make_temp_dir(root, error);
}

void remove_empty_temp_root(const std::string& data_dir) {
  std::error_code ec;
  fs::remove(data_dir + ".tmp", ec);  // fails harmlessly while another import works there
}

std::string normal_entry_name(const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  return n;
}

std::string unpack_limit_problem(const platform::ZipReader& zip, std::uint64_t archive_bytes) {
  std::uint64_t total = 0;
  for (const auto& e : zip.entries()) {
    total += e.size;
    // The second test catches a single entry so large that adding it would wrap the 64-bit total
    // round to a small number.
    if (total > max_unpacked_bytes || e.size > max_unpacked_bytes)
      return "解压后超过" + std::to_string(max_unpacked_bytes >> 20) + " MB";
  }
  // Integer division, so growth counts from 101 times: a 1 MB archive may claim 100 MB but not 101
  // MB. Up to 64 MB in all the ratio isn't looked at, since small text files pack very tightly.
  // The max() avoids dividing by zero.
  if (total > ratio_free_bytes &&
      total / std::max<std::uint64_t>(archive_bytes, 1) > max_unpack_ratio)
    return "解压后是压缩包的" + std::to_string(total / std::max<std::uint64_t>(archive_bytes, 1)) +
           "倍，不像谱面（可能是压缩炸弹）";
  return "";
}

bool extract_items(const platform::ZipReader& zip, const std::vector<ExtractItem>& items,
                   const std::string& dest, std::string* error) {
  // What the remaining files may still take together; each extracted file lowers it, whatever size
  // its entry claimed.
  std::uint64_t budget = max_unpacked_bytes;
  for (const auto& item : items) {
    std::string path = dest + "/" + item.name;
    if (item.is_dir) {
      if (!make_dirs(path, error)) return false;
      continue;
    }
    std::string parent = fs::path(path).parent_path().string();
    if (!make_dirs(parent, error)) return false;
    // An earlier entry may have made a folder of this name, as "a/b" does before a file "a".
    if (is_dir(path)) {
      if (error) *error = "压缩包中的文件" + item.name + "与同名的文件夹冲突";
      return false;
    }
    std::string why;
    if (!zip.extract_to(item.index, path, &why, budget)) {
      if (error) {
        // The zip reader's reason is plain text, so it is sorted by the words it contains; a
        // change of its wording would turn these cases into the general message.
        const bool big = why.find("larger than allowed") != std::string::npos;
        const bool locked =
            why.find("password") != std::string::npos || why.find("Password") != std::string::npos;
        *error = "无法解压" + item.name +
                 (big      ? "：解压后超过" + std::to_string(max_unpacked_bytes >> 20) + " MB"
                  : locked ? "：文件已加密"
                           : "：文件已损坏或无法写入");
      }
      return false;
    }
    std::error_code ec;
    // min() keeps the unsigned budget from wrapping below zero. If the size can't be read,
    // file_size() gives the largest value and the budget drops to zero.
    budget -= std::min<std::uint64_t>(budget, fs::file_size(path, ec));
  }
  return true;
}

// Leaves the claimed sizes unchecked; the budget in extract_items() is the limit here. Skipped
// names are reported as the archive spells them, before backslashes are turned.
bool extract_all(const platform::ZipReader& zip, const std::string& dest,
                 std::vector<std::string>* skipped, std::string* error) {
  std::vector<ExtractItem> items;
  const auto& entries = zip.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name = normal_entry_name(entries[i].name);
    if (!platform::zip_entry_name_safe(name)) {
      if (skipped) skipped->push_back(entries[i].name);
      continue;
    }
    bool dir = !name.empty() && name.back() == '/';
    items.push_back({i, name, dir});
  }
  return extract_items(zip, items, dest, error);
}

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // After the loop "a/song/" gives "song", while a lone "/" gives an empty name.
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string fmt(std::string pattern, const std::vector<std::string>& args) {
  size_t pos = 0;
  for (const auto& a : args) {
    size_t at = pattern.find("%s", pos);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, a);
    // Goes on behind the inserted text, so a "%s" inside an argument is not filled by the next
    // one. Surplus arguments are dropped and surplus "%s" stay.
    pos = at + a.size();
  }
  return pattern;
}

}  // namespace packages::detail

namespace packages {

void remove_leftovers(const std::string& data_dir) {
  // The leftovers go first, since the temp root can only be removed once it is empty.
  detail::remove_temp_leftovers(data_dir);
  detail::remove_empty_temp_root(data_dir);
  for (const char* sub : {"charts/", "skins/"}) {
    const std::string dir = data_dir + sub;
    base::remove_leftovers(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      // A linked folder lies outside the data folder: not ours to clean.
      if (fs::is_directory(it->symlink_status(e2))) base::remove_leftovers(it->path().string());
    }
  }
}

}  // namespace packages
