#include "play/test_chart.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/paths.h"

namespace play {

namespace fs = std::filesystem;

bool ensure_test_chart(std::string* error) {
  std::error_code ec;
  const fs::path target = fs::path(Path.test_chart_dir()).parent_path();  // no trailing "/"
  if (fs::exists(target, ec)) return true;
  const fs::path source = fs::path(Path.assets_dir) / "charts/testchart";
  if (!fs::is_directory(source, ec)) {
    if (error) *error = "missing built-in chart " + source.string();
    return false;
  }
  // Build it beside the target and rename it into place, so a failed copy never leaves a
  // half-filled testchart that would stop the next start from trying again.
  const fs::path staging = target.parent_path() / ".testchart.partial";
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    if (error) *error = "cannot create " + staging.string() + ": " + ec.message();
    return false;
  }
  for (const auto& entry : fs::recursive_directory_iterator(source, ec)) {
    const fs::path rel = fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(staging / rel, ec);
      continue;
    }
    std::string why;
    auto data = core::read_file(entry.path().string(), &why);
    if (!data || !core::write_file_atomic((staging / rel).string(), *data, &why)) {
      fs::remove_all(staging, ec);
      if (error) *error = why;
      return false;
    }
  }
  fs::rename(staging, target, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove_all(staging, ignore);
    if (error) *error = "cannot create " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace play
