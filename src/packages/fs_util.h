#pragma once
// File helpers shared by export, import, repair and the skin archives.
#include <string>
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
// A new empty folder under data_dir + ".tmp/"; "" on failure.
std::string make_temp_dir(const std::string& data_dir, std::string* error);
// Removes data_dir + ".tmp/" when nothing is left in it.
void remove_empty_temp_root(const std::string& data_dir);
// Every safe entry into dest (folders made with parents); unsafe names go to *skipped.
bool extract_all(const platform::ZipReader& zip, const std::string& dest,
                 std::vector<std::string>* skipped, std::string* error);
// The last path part.
std::string base_name(const std::string& path);
// "%s" replaced by each argument in turn.
std::string fmt(std::string pattern, const std::vector<std::string>& args);

}  // namespace packages::detail
