// Any bytes as a chart folder, opened into the play model the way the play screen opens one,
// played forwards and back, then written and read again. Must not crash or hang, what we write
// must always load again, and writing again must settle.
//
// Input: chart.json, then optionally NUL + data.json, then optionally NUL + .editor. Without a
// data.json section a plain one naming chart.json is used; without an .editor section the folder
// has none.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("orvalith_fuzz_chart_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void put(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view chart = all, info, editor;
  bool has_info = false, has_editor = false;
  if (auto a = all.find('\0'); a != std::string_view::npos) {
    chart = all.substr(0, a);
    info = all.substr(a + 1);
    has_info = true;
    if (auto b = info.find('\0'); b != std::string_view::npos) {
      editor = info.substr(b + 1);
      info = info.substr(0, b);
      has_editor = true;
    }
  }
  const fs::path& dir = folder();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  put(dir / "chart.json", chart);
  if (has_info) {
    put(dir / "data.json", info);
  } else {
    nlohmann::json d = core::data_template();
    d["song"] = "song.ogg";
    put(dir / "data.json", core::dump_json(d));
  }
  if (has_editor) put(dir / ".editor", editor);

  Game.reset();
  DebugLayer.reset();
  Path.current_chart = dir.string();
  core::PlayScene ps;
  if (!ps.open()) return 0;

  // Forwards through the notes, past the end, and back to the start.
  double end = 0;
  for (const auto& n : ps.notes_list) end = std::max(end, n->end_time_second);
  end = std::min(end, 1e6);
  for (double t : {0.0, 0.5, end / 3, end / 2, end, end + 1, end / 4, 0.0}) {
    Game.current_time = t;
    ps.update_model(1.0 / 60);
  }

  // A written chart must load again, and rewriting must settle: a line whose first layer
  // lost its events is saved renumbered and then gains a blank fourth layer on reading, so the
  // second write may differ from the first, but never the third from the second.
  std::string text = core::write_chart_text(ps);
  for (int round = 0; round < 2; ++round) {
    core::PlayScene again;
    auto r = again.load_chart_text(text, "chart.json");
    if (!r) {
      std::fprintf(stderr, "a chart we wrote does not load: %s\n", r.error.c_str());
      std::abort();
    }
    std::string next = core::write_chart_text(again);
    if (round == 1 && next != text) {
      std::fprintf(stderr, "a chart we wrote keeps changing when written again\n");
      std::abort();
    }
    text = std::move(next);
  }
  return 0;
}
