#pragma once
// Making a new chart folder from the new-chart form: checks in a fixed order, then the folder and
// its five files. Nothing is written unless every check passes, and an existing chart is never
// replaced.
#include <nlohmann/json.hpp>
#include <string>

namespace shell {

struct NewChartForm {
  std::string name;
  std::string id;
  std::string song_path;
  std::string illustration_path;
  // A tempo the charter took from 检测BPM or tap tempo (0: the template's 120), and the offset in
  // milliseconds that puts beat 0 on the song's first beat.
  double bpm = 0;
  double offset_ms = 0;
};

struct NewChartResult {
  bool ok = false;
  std::string message;  // the text for the message list
  std::string type;     // its type: "", "warn" or "error"
  std::string folder;   // the chart folder made, without trailing "/"
};

// charts_dir ends with "/" (Path.charts_dir()).
NewChartResult create_chart(const NewChartForm& form, const std::string& charts_dir);

}  // namespace shell
