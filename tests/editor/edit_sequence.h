/*
 * Turns a stream of small numbers into a chart and a series of edits, and reports the first broken
 * check as text. Each choice goes through Source::pick, so the same seed or the same bytes replay
 * the same run. run_sequence builds the chart, loads it into a Run and calls step repeatedly, with
 * compare_with_fresh_load after each step. The global Game holds the clock, the tempo list and the
 * current scene, which is why a run starts by resetting it and a comparison puts back what its
 * second scene may change.
 */
#pragma once
// Random edit sequences through the edit road and the recorded actions on small random charts.
// After every step the scene must equal a fresh load of its own save; at the end, undoing
// everything must give back the first save's bytes and redoing everything the last ones.
// Shared by the editor tests (fixed seeds) and the fuzz target (bytes drive the choices).
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/chart_file.h"
#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/model/actions.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/undo_redo.h"

namespace seq {

using nlohmann::json;

// more is asked between steps, not before each pick, so pick must still return a usable number
// once the source has run out.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool more() const = 0;
  virtual std::uint32_t pick(std::uint32_t n) = 0;  // [0, n)
};

class RngSource : public Source {
 public:
  RngSource(unsigned seed, int budget) : rng_(seed), budget_(budget) {}
  bool more() const override { return budget_ > 0; }
  std::uint32_t pick(std::uint32_t n) override {
    // The budget counts picks, not steps. Building the chart spends it too, and it may drop below
    // 0 inside a step before more is asked again.
    --budget_;
    // The output of mt19937 is fixed by the standard and a plain modulo adds nothing that varies
    // by library, so a seed gives the same run everywhere. An n of 0 gives 0, which is no valid
    // index into an empty list.
    return n ? static_cast<std::uint32_t>(rng_() % n) : 0;
  }

 private:
  std::mt19937 rng_;
  int budget_;
};

class BytesSource : public Source {
 public:
  // Keeps only the pointer, so the bytes must outlive the source.
  BytesSource(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool more() const override { return i_ < n_; }
  std::uint32_t pick(std::uint32_t n) override {
    if (!n) return 0;
    std::uint32_t v = 0;
    if (i_ < n_) v = d_[i_++];
    // One byte covers ranges up to 256; a larger one takes a second byte if there is one, so bytes
    // 1 and 2 give 1 * 256 + 2 = 258 before the modulo. With no bytes left v stays 0, and a
    // half-built chart is finished with first choices.
    if (n > 256 && i_ < n_) v = v << 8 | d_[i_++];
    return v % n;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t i_ = 0;
};

// Splits quarter beats into whole beats and a fraction: 9 becomes [2, 1, 4], or 2 1/4 beats. Meant
// for values from 0 up, since a negative one would give a negative fraction.
inline json triple(int quarters) { return json::array({quarters / 4, quarters % 4, 4}); }

inline json random_event_record(Source& s, core::Channel c, int q0, int q1) {
  json from, to;
  if (c == core::Channel::color) {
    from = json::array({s.pick(256), s.pick(256), s.pick(256)});
    to = json::array({s.pick(256), s.pick(256), s.pick(256)});
  } else if (c == core::Channel::text) {
    const char* words[] = {"", "a", "ab", "判定"};
    from = words[s.pick(4)];
    to = words[s.pick(4)];
  } else {
    // Whole numbers from -5 to 15.
    from = static_cast<double>(s.pick(21)) - 5;
    to = static_cast<double>(s.pick(21)) - 5;
  }
  return {{"start_time", triple(q0)}, {"end_time", triple(q1)},
          {"start_value", from},      {"end_value", to},
          {"easing_mode", 0},         {"easing_value", 1 + static_cast<int>(s.pick(10))},
          {"link_group", 0}};
}

inline json random_note_record(Source& s) {
  int type = 1 + static_cast<int>(s.pick(4));
  int q0 = static_cast<int>(s.pick(24));
  // Only type 2 gets a length, 0 to 7 quarters, so a type 2 note that ends where it starts can
  // occur too.
  int q1 = type == 2 ? q0 + static_cast<int>(s.pick(8)) : q0;
  return {{"start_time", triple(q0)},
          {"end_time", triple(q1)},
          {"type", type},
          {"above", s.pick(4) != 0},
          {"alpha", 1.0},
          {"fake", s.pick(6) == 0},
          {"position_x", 50.0 * (static_cast<double>(s.pick(13)) - 6)},
          {"size", 1.0},
          {"speed", s.pick(5) == 0 ? 2.0 : 1.0},
          {"visible_time", 999999.0},
          {"offset_y", 0.0}};
}

// Events of one channel that follow each other without overlapping.
inline json random_channel(Source& s, core::Channel c) {
  json list = json::array();
  int q = static_cast<int>(s.pick(4));
  int n = static_cast<int>(s.pick(4));
  for (int i = 0; i < n; ++i) {
    int len = 1 + static_cast<int>(s.pick(6));
    list.push_back(random_event_record(s, c, q, q + len));
    // The next start is the end plus a gap of 0 to 2 quarters. From q = 2 with length 3 and gap 1,
    // the event covers quarters 2 to 5 and the next starts at 6. A gap of 0 makes two events
    // touch.
    q += len + static_cast<int>(s.pick(3));
  }
  return list;
}

inline json random_chart(Source& s) {
  json lines = json::array();
  int n = 1 + static_cast<int>(s.pick(3));
  for (int i = 0; i < n; ++i) {
    json layers = json::array();
    int nl = 1 + static_cast<int>(s.pick(2));
    for (int k = 0; k < nl; ++k) {
      json layer = {{"position_x", random_channel(s, core::Channel::x)},
                    {"position_y", random_channel(s, core::Channel::y)},
                    {"alpha", random_channel(s, core::Channel::alpha)}};
      json speed = random_channel(s, core::Channel::undivided_speed);
      // The first layer of each line gets at least one speed event, here over beat 0 to 1, while a
      // second layer may have none.
      if (k == 0 && speed.empty())
        speed.push_back(random_event_record(s, core::Channel::undivided_speed, 0, 4));
      layer["speed"] = speed;
      layers.push_back(layer);
    }
    json notes = json::array();
    int nn = static_cast<int>(s.pick(6));
    for (int k = 0; k < nn; ++k) notes.push_back(random_note_record(s));
    json line = {{"name", "L" + std::to_string(i)},
                 {"group", "Default"},
                 {"texture", "line.png"},
                 {"parent", static_cast<int>(s.pick(static_cast<std::uint32_t>(n + 1))) - 1},
                 {"order", 0},
                 {"cover", false},
                 {"ui_link", ""},
                 {"events", layers},
                 {"notes", notes}};
    if (s.pick(3) == 0)
      line["extended_events"] = {{"scale_x", random_channel(s, core::Channel::scale_x)},
                                 {"color", random_channel(s, core::Channel::color)},
                                 {"text", random_channel(s, core::Channel::text)}};
    lines.push_back(line);
  }
  return {{"version", "0.9"},
          {"bpm_list", json::array({json::array({json::array({0, 0, 1}), 120.0})})},
          {"lines_list", lines}};
}

// What a frame makes of the scene at the clock, in a form two scenes can be compared by.
inline std::string frame_state(core::PlayScene& ps) {
  std::ostringstream o;
  // 17 significant digits tell any two different doubles apart, so equal text means equal values
  // and no tolerance hides a small drift.
  o.precision(17);
  o << "combo " << ps.combo << " notes " << ps.notes_num << " score " << ps.score_text << "\n";
  double t = Game.current_time;
  for (const auto& l : ps.lines_list) {
    o << "line " << l->id << " x " << l->x << " y " << l->y << " a " << l->angle << " al "
      << l->alpha << " fp " << l->floor_position << " px " << l->position_x << " py "
      << l->position_y << " sx " << l->scale_x << " sy " << l->scale_y << " text " << l->text
      << " c " << l->image_color.r << "," << l->image_color.g << "," << l->image_color.b << "\n";
    for (const auto& n : l->notes)
      o << " note " << n->type << " s " << n->start_time_second << " e " << n->end_time_second
        << " fp " << n->floor_position << " efp " << n->end_floor_position << " m "
        << n->is_multiple << " hit " << n->hited << " vis " << n->visible_at(t) << " pin "
        << n->pinned << " x " << n->position_x << " scale " << n->scale_x << "\n";
  }
  // The scene's own list holds every note of every line once, in time order.
  std::size_t total = 0;
  for (const auto& l : ps.lines_list) total += l->notes.size();
  o << "list " << ps.notes_list.size() << " of " << total;
  // Equal times count as sorted. Times 1, 1, 0.5 add "unsorted at 2".
  for (std::size_t i = 1; i < ps.notes_list.size(); ++i)
    if (ps.notes_list[i - 1]->start_time_second > ps.notes_list[i]->start_time_second)
      o << " unsorted at " << i;
  o << "\n";
  return o.str();
}

// The first line where two saves differ, with a little context.
inline std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string la, lb;
  int no = 0;
  while (true) {
    bool ga = static_cast<bool>(std::getline(x, la)), gb = static_cast<bool>(std::getline(y, lb));
    ++no;
    if (!ga && !gb) return "same";
    // Comparing ga with gb catches a text that ends while the other goes on with a blank line,
    // where the strings alone could match. The first argument is reported as "got", the second as
    // "want".
    if (la != lb || ga != gb) return "line " + std::to_string(no) + ": got " + la + " | want " + lb;
  }
}

// "" when the scene equals a fresh load of its own save at the clock, else the first difference.
inline std::string compare_with_fresh_load(core::PlayScene& ps) {
  // Loading the second scene works on the same globals, so the scene and the tempo list are
  // remembered here and put back before ps is updated.
  core::PlayScene* shown = Game.PS;
  std::string text = core::write_chart_text(ps);
  // The state, not the bytes: a load fills a line up to four layers, so a save that dropped an
  // emptied layer saves one more blank layer after a reload.
  std::string fresh_state;
  core::BpmList tempo = Game.bpm_list;
  {
    // The scope destroys this scene before the globals are restored, so its end cannot disturb
    // them afterwards.
    core::PlayScene fresh;
    auto r = fresh.load_chart_text(text, "chart.json");
    if (!r) return "the save does not load: " + r.error;
    // A line placed in a later parent's frame reads that parent's last frame: settle the chain.
    for (int i = 0; i < 4; ++i) fresh.update_model(1.0 / 60);
    fresh_state = frame_state(fresh);
  }
  Game.PS = shown;
  Game.bpm_list = tempo;
  // The edited scene gets the same four updates as the fresh one, since both states must be read
  // after equal settling. A random chart has at most three lines, so four exceeds the longest
  // chain of parents without a loop.
  for (int i = 0; i < 4; ++i) ps.update_model(1.0 / 60);
  std::string mine = frame_state(ps);
  if (mine != fresh_state) {
    std::istringstream a(mine), b(fresh_state);
    std::string la, lb;
    while (std::getline(a, la) && std::getline(b, lb))
      if (la != lb) return "edited: " + la + "\nfresh:  " + lb;
    return "frame states differ in length";
  }
  return "";
}

// Members are destroyed from last to first: the road goes before the history and state it was
// built on, and the state before its scene. Keep this order when adding members.
struct Run {
  std::unique_ptr<core::PlayScene> ps;
  std::unique_ptr<editor::EditorState> state;
  editor::UndoRedoManager history;
  std::unique_ptr<editor::NoteEventManager> road;
  std::vector<std::string> log;  // the steps taken, for a failure report
  core::BpmList first_tempo;
};

inline core::BeatTime beat_q(int quarters) { return core::BeatTime(quarters / 4, quarters % 4, 4); }

template <typename P>
std::vector<P> some_of(Source& s, const std::vector<P>& from) {
  // Draws one to three entries with replacement, so the same object can appear twice, and an empty
  // list gives an empty result without a pick. The result is a separate vector, so an edit may
  // change the source list while working through it.
  std::vector<P> out;
  if (from.empty()) return out;
  int k = 1 + static_cast<int>(s.pick(3));
  for (int i = 0; i < k; ++i) out.push_back(from[s.pick(static_cast<std::uint32_t>(from.size()))]);
  return out;
}

inline core::EventLayer& random_layer(Source& s, core::JudgeLine& l) {
  std::uint32_t n = static_cast<std::uint32_t>(l.event_layers.size());
  std::uint32_t i = s.pick(n + 1);
  // The value one past the last index stands for the extended layer, which makes it as likely as
  // each ordinary one.
  return i == n ? *l.extended : *l.event_layers[i];
}

inline core::Channel random_channel_of(Source& s, const core::EventLayer& layer) {
  // The two kinds of layer carry different channels, so the layer has to be chosen before the
  // channel.
  if (layer.extended()) return core::EventLayer::types_list_extended[s.pick(4)];
  return core::EventLayer::types_list[s.pick(5)];
}

// One step; returns its name.
inline std::string step(Run& r, Source& s) {
  using core::NotePtr;
  core::PlayScene& ps = *r.ps;
  auto& lines = ps.lines_list;
  core::JudgeLine& line = *lines[s.pick(static_cast<std::uint32_t>(lines.size()))];
  // Cases 0 to 12 and the default share 14 equal chances. A new case needs a larger number here,
  // and that changes what existing seeds and byte inputs do.
  switch (s.pick(14)) {
    case 0: {
      std::vector<NotePtr> add;
      int k = 1 + static_cast<int>(s.pick(3));
      for (int i = 0; i < k; ++i) add.push_back(core::note_from_json(random_note_record(s), 1.0));
      r.road->add_note(add, line);
      return "add notes";
    }
    case 1:
      r.road->remove_note(some_of(s, line.notes), line);
      return "remove notes";
    case 2: {
      core::EventLayer& layer = random_layer(s, line);
      std::vector<core::EventPtr> add;
      int k = 1 + static_cast<int>(s.pick(2));
      for (int i = 0; i < k; ++i) {
        core::Channel c = random_channel_of(s, layer);
        // Unlike random_channel, nothing keeps these events apart, so they may overlap each other
        // or events already in the layer.
        int q0 = static_cast<int>(s.pick(24));
        add.push_back(core::event_from_json(
            random_event_record(s, c, q0, q0 + 1 + static_cast<int>(s.pick(4))), c));
      }
      r.road->add_event(add, layer);
      return "add events";
    }
    case 3: {
      core::EventLayer& layer = random_layer(s, line);
      core::Channel c = random_channel_of(s, layer);
      r.road->remove_event(some_of(s, layer.channel(c)->list), layer);
      return "remove events";
    }
    case 4: {
      int q = static_cast<int>(s.pick(5)) - 2;
      auto notes = some_of(s, line.notes);
      bool fits = true;
      for (const auto& n : notes) fits = fits && n->start_time.beats() * 4 + q >= 0;
      // A shift that would take a chosen note before beat 0 is replaced by one quarter forward: a
      // note at quarter 1 with q = -2 would land on -1.
      if (!fits) q = 1;
      // A negative shift is written as -1 beat plus a positive fraction: q = -1 gives -1 + 3/4, a
      // quarter back.
      core::BeatTime shift = q >= 0 ? beat_q(q) : core::BeatTime(-1, 4 + q, 4);
      editor::move_notes(*r.road, notes, 50.0 * (static_cast<double>(s.pick(5)) - 2), shift);
      return "move notes";
    }
    case 5:
      if (s.pick(2))
        editor::select_notes(*r.road, some_of(s, line.notes));
      else
        editor::deselect_notes(*r.road, some_of(s, r.state->editing_note()));
      return "select";
    case 6: {
      // tap_add_note takes no line, so the line to edit is set in the state first.
      r.state->change_edit_line(line.id);
      auto hold = core::note_from_json(random_note_record(s), 1.0);
      hold->type = 2;
      hold->set_end_time(hold->start_time);
      // The second tap follows in three of four cases. Otherwise the hold stays open, and later
      // steps such as undo or removal meet it unfinished. The second tap may fall before, on or
      // after the first.
      if (editor::tap_add_note(*r.road, hold) && s.pick(4) != 0)
        editor::finish_hold(*r.road, beat_q(static_cast<int>(s.pick(24))));
      return "hold by two taps";
    }
    case 7: {
      r.state->change_edit_line(line.id);
      int li = static_cast<int>(s.pick(static_cast<std::uint32_t>(line.event_layers.size()) + 1));
      // With two ordinary layers the choices are therefore 0, 1 and 4. The channel is drawn
      // afterwards from the layer the state reports.
      if (li == static_cast<int>(line.event_layers.size())) li = 4;
      r.state->change_edit_event_layer(li);
      core::EventLayer* layer = r.state->get_current_event_layer();
      core::Channel c = random_channel_of(s, *layer);
      int q0 = static_cast<int>(s.pick(24));
      auto e = core::event_from_json(random_event_record(s, c, q0, q0), c);
      if (editor::tap_add_event(*r.road, e) && s.pick(4) != 0)
        editor::finish_event(*r.road, beat_q(static_cast<int>(s.pick(24))));
      return "event by two taps";
    }
    case 8: {
      // Event selection is not recorded; it only has to follow objects out of the chart.
      core::EventLayer& layer = random_layer(s, line);
      r.state->select_events(some_of(s, layer.channel(random_channel_of(s, layer))->list));
      return "select events";
    }
    case 9:
      r.history.undo();
      return "undo";
    case 10:
      r.history.redo();
      return "redo";
    case 11: {
      // Two of these are refused: a tempo must be a finite number above 0.
      const double bpms[] = {60, 90, 120, 150, 200, 0, std::nan("")};
      // The first entry draws from the five valid tempos; only the optional second one, at beat 1
      // to 3.75, can draw the 0 or the NaN.
      core::BpmList list = {{{0, 0, 1}, bpms[s.pick(5)]}};
      if (s.pick(2)) list.push_back({beat_q(4 + static_cast<int>(s.pick(12))), bpms[s.pick(7)]});
      r.state->change_bpm_list(list);
      // run_sequence compares the step's name with this exact text to learn that the tempo must be
      // put back at the end.
      return "tempo change";
    }
    case 12:
      Game.current_time = static_cast<double>(s.pick(40)) / 4.0;
      return "clock";
    default: {
      // What the road must refuse: gone objects, a second removal, a layer of no line.
      auto n = some_of(s, line.notes);
      r.road->remove_note(n, line);
      // These notes have already left the line, so this call must change nothing and record
      // nothing that a later undo would bring back twice.
      r.road->remove_note(n, line);
      r.road->add_note(n, line);  // back: the same notes, one action
      // Lives only until the end of this case, so an action that kept a reference to it would be
      // left with a dead layer.
      core::EventLayer stray(0, -1);
      r.road->add_event(
          core::event_from_json(random_event_record(s, core::Channel::x, 0, 1), core::Channel::x),
          stray);
      return "bad input";
    }
  }
}

// Runs up to max_steps steps; "" when every check held.
inline std::string run_sequence(Source& s, int max_steps) {
  Run r;
  Game.reset();
  DebugLayer.reset();
  r.ps = std::make_unique<core::PlayScene>();
  json chart = random_chart(s);
  if (auto lr = r.ps->load_chart(chart); !lr) return "the random chart does not load: " + lr.error;
  r.state = std::make_unique<editor::EditorState>(*r.ps);
  r.road = std::make_unique<editor::NoteEventManager>(*r.state, r.history);
  // Read after the load, which sets the tempo list from the chart.
  r.first_tempo = Game.bpm_list;
  Game.current_time = static_cast<double>(s.pick(40)) / 4.0;
  auto trail = [&] {
    std::string t;
    for (const auto& l : r.log) t += l + "; ";
    return t;
  };
  // Checked before the first edit, so a mismatch that comes from loading or saving alone is not
  // blamed on a step.
  if (auto d = compare_with_fresh_load(*r.ps); !d.empty()) return "after load: " + d;
  std::string first = core::write_chart_text(*r.ps);
  bool tempo_changed = false;
  // Ends at max_steps or when the source runs out, whichever comes first.
  for (int i = 0; i < max_steps && s.more(); ++i) {
    r.log.push_back(step(r, s));
    tempo_changed = tempo_changed || r.log.back() == "tempo change";
    if (auto d = compare_with_fresh_load(*r.ps); !d.empty()) return "after " + trail() + "\n" + d;
  }
  if (tempo_changed) {
    // No action records the tempo list: put the first one back for the byte comparisons.
    r.state->change_bpm_list(r.first_tempo);
  }
  // The steps may have ended on an undo. Redoing what is left moves to the far end of the history,
  // so that last is the state the later full redo must reach.
  while (r.history.redo()) {
  }
  std::string last = core::write_chart_text(*r.ps);
  while (r.history.undo()) {
  }
  if (std::string now = core::write_chart_text(*r.ps); now != first)
    return "undoing everything after " + trail() + "\n" + first_difference(now, first);
  if (auto d = compare_with_fresh_load(*r.ps); !d.empty()) return "all undone: " + d;
  while (r.history.redo()) {
  }
  if (std::string now = core::write_chart_text(*r.ps); now != last)
    return "redoing everything after " + trail() + "\n" + first_difference(now, last);
  if (auto d = compare_with_fresh_load(*r.ps); !d.empty()) return "all redone: " + d;
  r.history.clear();
  return "";
}

}  // namespace seq
