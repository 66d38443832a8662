#pragma once
// The chart-info editor: fields named after the keys of data.json. Every change is written to
// data.json at once; a new "id" moves the chart folder and new "chart", "song" or "illustration"
// names rename those files. Names are checked first: a refused change leaves every file and
// the fields as they were.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace core {
class PlayScene;
}

namespace editor {

struct InfoField {
  std::string key;
  bool number = false;
  std::string text;
  double value = 0.0;
};

class InfoEditor {
 public:
  explicit InfoEditor(core::PlayScene& scene);

  core::PlayScene& scene;
  std::vector<InfoField> fields;  // name, artist, charter, ... "offset" a number
  InfoField* field(const std::string& key);

  void load_data();
  // Applies every field; false (with an error message) when a change was refused or failed.
  bool apply();
  // The screen reloads title, illustration and, when `song_changed`, the song in the preview.
  std::function<void(bool song_changed)> reloaded;
};

}  // namespace editor
