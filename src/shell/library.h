#pragma once
// The chart library as data: which chart folders are listed, in which order, and the copy and
// delete actions. The library screen draws this and rebuilds it after every change.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace shell {

inline constexpr const char* kRepairHint = "如果你的铺面消失了，请点击右下角的修复按键进行文件转换";

struct ChartEntry {
  nlohmann::json info;           // the parsed data.json (a map)
  std::string file;              // folder name inside charts/
  std::string name;              // info "name", or "Unknow"
  std::string artist_text;       // "作曲: ..."
  std::string charter_text;      // "作谱: ..."
  std::string illustrator_text;  // "作画: ..."
  std::string illustration;      // file name inside the folder, or "Unknow"
};

// Every sub-folder of charts_dir whose data.json parses as a map, sorted by name (natural,
// case-blind). A missing charts_dir gives an empty list.
std::vector<ChartEntry> load_charts(const std::string& charts_dir);

// Natural, case-blind order: digit runs compare as numbers ("a2" < "A10" < "b").
bool natural_less(const std::string& a, const std::string& b);

struct ChartActionResult {
  bool ok = false;
  std::string message;  // empty when there is nothing to say
  std::string type;
  std::string folder;  // the copy made
};

// Copies every file (hidden ones too) and sub-folder of the chart folder into folder + "_Copy"
// (+ "_Copy"...). Files are copied into a hidden staging folder first, which is renamed at the end,
// so a copy that fails part-way is never listed as a chart. A link inside is copied as the file it
// names when that lies inside the chart folder; any other link refuses the copy. The chart's
// recovery copy and saved versions are not copied.
ChartActionResult copy_chart(const std::string& chart_folder);

// Removes every file of the chart folder, hidden ones included, then the folder. data.json goes
// first so a delete that stops part-way leaves no chart listed with missing files. Links are
// removed, never followed; a chart folder that is itself a link loses only the link. The
// recovery copy and saved versions go too.
ChartActionResult delete_chart(const std::string& chart_folder);

// The library's top strip: pages switch with a 0.3 s slide, presses during it are ignored.
class PageStrip {
 public:
  static constexpr double kDuration = 0.3;
  static constexpr int kSettingsPage = 2;  // the third page

  explicit PageStrip(int pages) : pages_(pages) {}
  int current() const { return current_; }
  bool animating() const { return from_ >= 0; }
  // True when the press started a change; *left_settings tells the caller to save options.cfg.
  bool press(int page, bool* left_settings = nullptr);
  void advance(double dt);
  double progress() const { return animating() ? elapsed_ / kDuration : 1.0; }
  int from() const { return from_; }
  // Where a page is drawn (x offset, opacity) at this moment; hidden pages have opacity 0.
  struct Placement {
    float x = 0, opacity = 0;
    bool visible = false;
  };
  Placement placement(int page) const;

 private:
  int pages_;
  int current_ = 0;
  int from_ = -1;
  double elapsed_ = 0;
};

}  // namespace shell
