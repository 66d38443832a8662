/*
 * Copies a file by way of a temporary name and checks single path components.
 */
#include "shell/fs_util.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace shell {

bool copy_file_atomic(const std::string& src, const std::string& dst, std::string* error) {
  std::string tmp = dst + ".part";
  std::error_code ec;
  fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
  // Renames only after a full copy; either step's error lands in ec and removes the temporary.
  if (!ec) fs::rename(tmp, dst, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove(tmp, ignore);
    if (error) *error = "无法复制 " + src + " 到 " + dst + ": " + ec.message();
    return false;
  }
  return true;
}

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Both slashes are refused on every platform.
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace shell
