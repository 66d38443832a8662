#pragma once
// Where things live (`Path`): the storage root, the data directory and the current chart.
// On Android the storage root is "/storage/emulated/0/"; on desktop it defaults to the home
// directory. Both it and the data directory can be given by option or environment.
#include <string>
#include <vector>

namespace core {

class PathService {
 public:
  PathService();
  void reset();  // desktop defaults from the environment

  // Applies --storage-root/--data-dir/--config-dir (removing them from args) over
  // ORVALITH_STORAGE_ROOT, ORVALITH_DATA_DIR, ORVALITH_CONFIG_DIR and the defaults. options.cfg
  // lives in the per-user data directory, or in the data directory when that was given by hand.
  // The caller hands options_file() to Option.
  void configure(std::vector<std::string>& args);

  std::string storage_root;   // always ends with "/"
  std::string file_path;      // the data directory, ends with "/"; storage_root + ".Orvalith/"
  std::string config_dir;     // holds options.cfg, ends with "/"
  std::string current_chart;  // absolute chart folder without trailing "/", "" when none
  std::string assets_dir;     // the built-in resources ("assets/" of the install), ends with "/"

  std::string options_file() const { return config_dir + "options.cfg"; }
  std::string charts_dir() const { return file_path + "charts/"; }
  std::string skins_dir() const { return file_path + "skins/"; }
  std::string test_chart_dir() const { return file_path + "charts/testchart/"; }
  // The folder the play screen reads: current_chart + "/" or the test folder.
  std::string chart_folder() const;
  // Prefix for paths a user typed for export: storage_root when the path lacks it.
  std::string complete_user_path(const std::string& path) const;

  // Creates file_path + what with parents; false on failure.
  bool check_dir(const std::string& what = "") const;
  bool inti_file_data() const { return check_dir(); }
};

}  // namespace core

extern core::PathService Path;
