#pragma once
// The chart folder's files: data.json, the chart file and .editor. Reading checks every key and
// names the file and key on failure; writing is exact (sorted keys, a tab per level) and atomic.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "core/judge_line.h"

namespace core {

class PlayScene;

// How many threads read and write a chart file: 0 (the default) takes up to four on big charts.
// The model read and the bytes written are the same whatever the number.
void set_chart_threads(unsigned n);

// Templates; every call returns a fresh copy.
nlohmann::json event_layer_template();
nlohmann::json line_template();
nlohmann::json new_chart_template();
nlohmann::json data_template();
nlohmann::json editor_data_template();
nlohmann::json event_template();

// Records from maps (templates, clipboard, converters). Null on a malformed record, with *error.
EventPtr event_from_json(const nlohmann::json& record, Channel type, std::string* error = nullptr);
NotePtr note_from_json(const nlohmann::json& record, double bpm_factor,
                       std::string* error = nullptr);
// Loads a line record into `line` (whose id is set); its notes come back unfiled.
LoadResult load_line_json(const nlohmann::json& record, JudgeLine& line,
                          std::vector<NotePtr>& notes);

// A name from data.json that must stay inside the chart folder: the one shared check.
inline bool is_plain_file_name(std::string_view name) { return base::is_plain_name(name); }

// data.json and .editor; `out` is untouched on failure.
LoadResult read_info_file(const std::string& path, nlohmann::json& out);
LoadResult read_editor_file(const std::string& path, nlohmann::json& out);

// The files as written: nlohmann's dump(1, '\t'); the chart file by a streaming writer that
// gives the same bytes.
std::string dump_json(const nlohmann::json& value);
std::string write_chart_text(const PlayScene& ps);
// The same text in pieces made on several threads, handed to `sink` in order as each is ready
// (a save writes each to disk as it comes). False when the sink refused one; nothing follows it.
bool write_chart_pieces(const PlayScene& ps, const std::function<bool(std::string_view)>& sink);
// One line record as it stands inside the chart text's line list (the recovery copy keeps the
// records of the lines that changed).
std::string write_line_text(const JudgeLine& line);
nlohmann::json editor_file_json(const PlayScene& ps, double editing);
std::string local_time_stamp();

// One save of the three files in steps: the chart text piece by piece, each piece going to disk at
// once, then data.json and .editor, then the commit. A failed step leaves the old files.
class ChartSave {
 public:
  // The chart file's name comes from the scene's info.
  ChartSave(const PlayScene& ps, const std::string& folder);
  bool ok() const { return error_.empty(); }
  bool chart_text(std::string_view piece);
  // The chart text is all written: waits for it to be on disk, which finish() would otherwise do.
  void chart_done();
  LoadResult finish(const PlayScene& ps, const nlohmann::json& editor);

 private:
  std::vector<base::TempFile> files_;
  std::string error_;
  std::size_t unwritten_ = 0;  // chart text written since writeback was last started
};

// Writes the chart file, data.json and .editor into `folder` (ends with "/"). All three are
// written beside their targets first and replace the old files only when every one is on disk;
// on a failure the old files all stay. What an interrupted save left there goes first. The first
// form writes the editing time of Game.current_time into .editor.
LoadResult save_nvo(const PlayScene& ps, const std::string& folder);
LoadResult save_nvo(const PlayScene& ps, const std::string& folder, const nlohmann::json& editor);

// Opens the chart folder (Path.current_chart, `folder` with a "/") into `ps` and saves it back
// with the editing time it was saved at: the files of open() and then save_nvo(), but the chart
// text of a big chart goes to disk while its lines are still being read.
LoadResult open_and_resave(PlayScene& ps, const std::string& folder);

}  // namespace core
