/*
 * Builds a minimal chart folder on disk by gluing JSON text together. write_chart writes three
 * files: the chart info, the editor state and the chart itself, in which each NoteSpec becomes one
 * note and beat_time turns its quarter counts into beat fractions.
 */
#pragma once
// Small chart folders for play tests: one line, default layers, the notes given.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace playtest {

struct NoteSpec {
  double beat;  // start, in quarter beats
  int type = 1;
  // Negative means no end of its own: write_chart then uses the start beat as the end, so a tap
  // needs only its beat.
  double end_beat = -1;
  double x = 0;
  bool above = true;
};

// Gives whole beats plus quarters over 4: 10 becomes [2,2,4], which is beat 2.5. A fractional
// quarter is cut off, so 10.7 gives the same text.
inline std::string beat_time(double quarters) {
  int q = static_cast<int>(quarters);
  return "[" + std::to_string(q / 4) + "," + std::to_string(q % 4) + ",4]";
}

// bpm 120: one quarter of a beat is 0.125 s.
inline void write_chart(const std::filesystem::path& dir, const std::vector<NoteSpec>& notes,
                        const std::string& song = "song.wav", double offset_ms = 0) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "data.json")
      << "{\"artist\":\"t\",\"chart\":\"chart.json\",\"charter\":\"t\",\"id\":\"t\","
         "\"illustration\":\"bg.png\",\"illustrator\":\"t\",\"level\":\"1\",\"name\":\"t\","
         "\"offset\":" +
             std::to_string(offset_ms) + ",\"song\":\"" + song + "\"}";
  std::ofstream(dir / ".editor") << "{\"editing\":0.0,\"group\":\"Default\",\"last_edit\":\"x\"}";
  std::string s = "{\"version\":\"0.9\",\"bpm_list\":[[[0,0,1],120.0]],\"lines_list\":[{";
  s += "\"group\":\"Default\",\"name\":\"l\",\"order\":0,\"parent\":-1,\"texture\":\"line.png\",";
  s += "\"ui_link\":\"\",\"cover\":false,\"notes\":[";
  for (size_t i = 0; i < notes.size(); ++i) {
    const NoteSpec& n = notes[i];
    if (i) s += ",";
    s += "{\"above\":" + std::string(n.above ? "true" : "false") +
         ",\"alpha\":1.0,\"fake\":false,\"offset_y\":0.0,\"size\":1.0,\"speed\":1.0," +
         "\"visible_time\":999999.0,\"type\":" + std::to_string(n.type) +
         ",\"position_x\":" + std::to_string(n.x) + ",\"start_time\":" + beat_time(n.beat) +
         ",\"end_time\":" + beat_time(n.end_beat < 0 ? n.beat : n.end_beat) + "}";
  }
  s += "]}]}";
  std::ofstream(dir / "chart.json") << s;
}

}  // namespace playtest
