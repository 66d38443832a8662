#include "packages/fs_util.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace packages::detail {

namespace {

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
  if (fs::is_directory(path)) return true;
  if (error) *error = "cannot create folder " + path + (ec ? ": " + ec.message() : "");
  return false;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string free_folder(const std::string& parent, const std::string& name) {
  std::error_code ec;
  std::string p = parent + name;
  for (int i = 1; fs::exists(fs::symlink_status(p, ec)); ++i)
    p = parent + name + "_" + std::to_string(i);
  return p;
}

std::string make_temp_dir(const std::string& data_dir, std::string* error) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string base = data_dir + ".tmp/";
  if (!make_dirs(base, error)) return "";
  for (int tries = 0; tries < 100; ++tries) {
    std::string p = base + "work-" + std::to_string(rng() % 1000000000ULL);
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p;
  }
  if (error) *error = "cannot create a temporary folder in " + base;
  return "";
}

void remove_empty_temp_root(const std::string& data_dir) {
  std::error_code ec;
  fs::remove(data_dir + ".tmp", ec);  // fails harmlessly while another import works there
}

bool extract_all(const platform::ZipReader& zip, const std::string& dest,
                 std::vector<std::string>* skipped, std::string* error) {
  const auto& entries = zip.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (!platform::zip_entry_name_safe(e.name)) {
      if (skipped) skipped->push_back(e.name);
      continue;
    }
    std::string path = dest + "/" + e.name;
    if (e.is_dir) {
      if (!make_dirs(path, error)) return false;
      continue;
    }
    std::string parent = fs::path(path).parent_path().string();
    if (!make_dirs(parent, error)) return false;
    if (is_dir(path)) {
      if (error) *error = "entry " + e.name + " clashes with a folder of the same name";
      return false;
    }
    if (!zip.extract_to(i, path, error)) return false;
  }
  return true;
}

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string fmt(std::string pattern, const std::vector<std::string>& args) {
  size_t pos = 0;
  for (const auto& a : args) {
    size_t at = pattern.find("%s", pos);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, a);
    pos = at + a.size();
  }
  return pattern;
}

}  // namespace packages::detail
