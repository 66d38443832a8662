#pragma once
// File helpers shared by export, import, repair and the skin archives.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/zip_archive.h"

namespace packages::detail {

// Regular files / sub-folders of dir (names only), sorted so listings are stable.
std::vector<std::string> list_files(const std::string& dir);
std::vector<std::string> list_dirs(const std::string& dir);
bool is_dir(const std::string& path);
bool is_file(const std::string& path);
bool make_dirs(const std::string& path, std::string* error);
void remove_tree(const std::string& path);
// parent + name, or parent + name_1, name_2, ... whichever does not exist yet.
std::string free_folder(const std::string& parent, const std::string& name);
// Removes what interrupted imports left under data_dir + ".tmp/".
void remove_temp_leftovers(const std::string& data_dir);
// A new empty folder under data_dir + ".tmp/", after the leftovers there; "" on failure.
std::string make_temp_dir(const std::string& data_dir, std::string* error);
// Removes data_dir + ".tmp/" when nothing is left in it.
void remove_empty_temp_root(const std::string& data_dir);
// An entry name with backslashes taken as separators (packages zipped on Windows).
std::string normal_entry_name(const std::string& name);

// One entry to unpack, under its name inside the destination.
struct ExtractItem {
  std::size_t index;
  std::string name;
  bool is_dir;
};
// What a package may unpack to in all, and how far beyond its own size it may grow.
constexpr std::uint64_t max_unpacked_bytes = 1ULL << 30;
constexpr std::uint64_t max_unpack_ratio = 100;
constexpr std::uint64_t ratio_free_bytes = 64ULL << 20;
// "" when the claimed sizes of the entries stay within the limits, else why not.
std::string unpack_limit_problem(const platform::ZipReader& zip, std::uint64_t archive_bytes);
// The items into dest (folders made with parents), stopping past max_unpacked_bytes in all,
// whatever the archive claims.
bool extract_items(const platform::ZipReader& zip, const std::vector<ExtractItem>& items,
                   const std::string& dest, std::string* error);
// Every safe entry into dest; unsafe names go to *skipped.
bool extract_all(const platform::ZipReader& zip, const std::string& dest,
                 std::vector<std::string>* skipped, std::string* error);
// The reason of a file-system failure in the user's words.
std::string zh_reason(const std::error_code& ec);
// The last path part.
std::string base_name(const std::string& path);
// "%s" replaced by each argument in turn.
std::string fmt(std::string pattern, const std::vector<std::string>& args);

}  // namespace packages::detail
