#include "core/play_scene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"

namespace core {

const std::array<const char*, 7> PlayScene::ui_names = {"pause", "combonumber", "combo", "bar",
                                                        "score", "level",       "name"};

PlayScene::PlayScene() {
  for (const char* n : ui_names) ui_objs[n] = UiEntry{};
}

PlayScene::~PlayScene() {
  if (listener_) Option.remove_listener(listener_);
  if (Game.PS == this) Game.PS = nullptr;
}

std::string PlayScene::chart_folder() const { return Path.chart_folder(); }

LoadResult PlayScene::open(ChartTextSink* text) {
  set_combo(0);
  Note::sound_volume = Option.get_number("game", "hit_sound_volume", 0.8);
  Note::global_size = Option.get_number("game", "note_size", 1.0);
  view_size = Option.get_number("game", "view_size", 1.78);
  if (!listener_)
    listener_ = Option.add_listener(
        [this](const std::string& sort, const std::string& id, const OptionValue& value) {
          if (sort != "game" || !std::holds_alternative<double>(value)) return;
          double v = std::get<double>(value);
          if (id == "hit_sound_volume") {
            Note::sound_volume = v;
          } else if (id == "note_size") {
            Note::global_size = v;
            for (auto& n : notes_list) n->resize();
          } else if (id == "view_size") {
            view_size_changed(v);
          }
        });
  if (auto r = load_chart_info(); !r) return r;
  if (auto r = load_chart_file(text); !r) return r;
  view_size_changed(view_size);
  return {};
}

LoadResult PlayScene::load_chart_info() {
  std::string folder = chart_folder();
  nlohmann::json new_info, new_editor;
  if (auto r = read_info_file(folder + "data.json", new_info); !r) return r;
  // Packages made elsewhere carry no editor file: start from the template, as a new chart does.
  std::error_code ec;
  if (!std::filesystem::exists(folder + ".editor", ec) && !ec)
    new_editor = editor_data_template();
  else if (auto r = read_editor_file(folder + ".editor", new_editor); !r)
    return r;
  info = std::move(new_info);
  editor_data = std::move(new_editor);
  offset = info["offset"].get<double>();
  load_song();
  return {};
}

bool PlayScene::load_song() {
  if (!song) return false;
  // Only these extensions, as written, are songs.
  auto it = info.find("song");
  std::string name = it != info.end() && it->is_string() ? it->get<std::string>() : "";
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string path = chart_folder() + name;
  std::error_code ec;
  bool paused = song->paused();
  if ((ext == "wav" || ext == "mp3" || ext == "ogg") && base::is_plain_name(name) &&
      std::filesystem::is_regular_file(path, ec) && song->load(path)) {
    song->play_from_start();
    song->set_paused(paused);
    return true;
  }
  return false;
}

LoadResult PlayScene::load_chart_file(ChartTextSink* text) {
  return load_chart_file(chart_folder() + info.value("chart", std::string("chart.json")), text);
}

void PlayScene::install_chart(std::vector<JudgeLinePtr> lines, std::vector<NotePtr> notes) {
  for (auto& l : lines_list)
    if (l->scene == this) l->scene = nullptr;
  lines_list = std::move(lines);
  notes_list = std::move(notes);
  pack_notes();
  for (auto& l : lines_list) l->scene = this;
  for (auto& n : notes_list) {
    n->filed = true;
    n->filed_start = n->start_time_second;
    n->filed_end = n->end_time_second;
  }
  ++revision_;
  seen_revision_ = revision_;
  active_.clear();
  next_active_.clear();
  pending_.clear();
  resync_all_ = false;
  by_end_.clear();
  by_end_dirty_ = true;
  have_prev_ = false;
  // Room for every note to be active at once: the frame path never grows these.
  active_.reserve(notes_list.size());
  next_active_.reserve(notes_list.size());
  effects.clear();
  sounds.clear();
  resolve_parents();
  load_note_num();
  set_combo(0);
  if (song) {
    // A second past the last note, so its hit is seen before the chart starts over.
    double end = 0;
    for (const auto& n : notes_list) end = std::max(end, n->end_time_second);
    song->set_chart_end(notes_list.empty() ? 0.0 : std::max(0.0, end + 1.0 + offset / 1000.0));
    song->play_from_start();
  }
}

void PlayScene::pack_notes() {
  // A seek walks every note in time order, but freshly read notes lie in memory in file order:
  // the notes trade places so that address order is time order. Each note keeps its own
  // allocation, so notes removed, kept by the editor's history or added later live as before,
  // and nothing more is held.
  const std::size_t n = notes_list.size();
  if (n < 2) return;
  std::vector<NotePtr> slots = notes_list;  // by address: slot k will hold note k in time order
  std::sort(slots.begin(), slots.end(),
            [](const NotePtr& a, const NotePtr& b) { return std::less<>()(a.get(), b.get()); });
  std::vector<std::uint64_t> stamps(n);
  for (std::size_t i = 0; i < n; ++i) {
    stamps[i] = notes_list[i]->stamp;
    notes_list[i]->stamp = i;  // for now: the note's place in time order
  }
  for (auto& line : lines_list)
    for (auto& p : line->notes)
      if (std::uint64_t i = p->stamp; i < n && notes_list[i] == p) p = slots[i];
  std::vector<std::size_t> slot_of(n);  // where note i sits now
  for (std::size_t k = 0; k < n; ++k) slot_of[slots[k]->stamp] = k;
  // Round each cycle of the permutation with one spare note.
  for (std::size_t k = 0; k < n; ++k) {
    if (slots[k]->stamp == k) continue;
    Note spare = *slots[k];
    for (std::size_t j = k;;) {
      std::size_t from = slot_of[j];
      if (from == k) {
        *slots[j] = spare;
        break;
      }
      *slots[j] = *slots[from];
      j = from;
    }
  }
  for (std::size_t i = 0; i < n; ++i) slots[i]->stamp = stamps[i];
  notes_list = std::move(slots);
}

void PlayScene::resolve_parents() {
  for (auto& line : lines_list) {
    line->set_father(lines_list);
    line->in_cycle = false;
  }
  // Walk each chain with colours: 0 unseen, 1 on the current walk, 2 done.
  std::vector<int> mark(lines_list.size(), 0);
  std::string cycle_ids;
  for (std::size_t i = 0; i < lines_list.size(); ++i) {
    std::vector<JudgeLine*> walk;
    JudgeLine* l = lines_list[i].get();
    while (l && mark[l->id] == 0) {
      mark[l->id] = 1;
      walk.push_back(l);
      l = l->father_node;
    }
    if (l && mark[l->id] == 1) {
      // l is on the walk: everything from l onwards is the cycle.
      auto it = std::find(walk.begin(), walk.end(), l);
      for (; it != walk.end(); ++it) {
        (*it)->in_cycle = true;
        if (!cycle_ids.empty()) cycle_ids += ", ";
        cycle_ids += std::to_string((*it)->id);
      }
    }
    for (JudgeLine* w : walk) mark[w->id] = 2;
  }
  for (auto& line : lines_list)
    if (line->in_cycle) line->father_node = nullptr;
  if (!cycle_ids.empty())
    DebugLayer.add_text("判定线的父线成环 (" + cycle_ids + "), 这些线按无父线放置", "warn");
}

void PlayScene::process(double dt) {
  bool playing = song && !song->paused();
  Note::make_effect_sound = playing;
  if (playing)
    Game.current_time =
        song->position() + (song->time_since_last_mix() - offset / 1000.0) * song->pitch();
  double len = song ? song->length() : 0.0;
  progress = len > 0 ? Game.current_time / len * 100.0 : 0.0;
  update_model(dt);
}

void PlayScene::update_model(double dt) {
  double t = Game.current_time;
  double kk = k();
  update_lines(t, kk);
  update_notes(t, dt);
}

void PlayScene::update_lines(double t, double kk) {
  // A line's own update reads no other line, so a big chart shares the lines out; placing each
  // in its parent's frame reads the parent as it stands, so that goes in order.
  constexpr std::size_t shared_from = 64, grain = 16;
  if (lines_list.size() >= shared_from && frame_helpers_ != 0) {
    if (!frame_workers_)
      frame_workers_ = std::make_unique<FrameWorkers>(
          frame_helpers_ < 0 ? FrameWorkers::helpers_for_frames() : frame_helpers_);
    frame_workers_->run(lines_list.size(), grain, [this, t](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) lines_list[i]->update_channels(t);
    });
  } else {
    for (auto& line : lines_list) line->update_channels(t);
  }
  for (auto& line : lines_list) line->place(kk);
}

void PlayScene::set_frame_helpers(int helpers) {
  frame_helpers_ = helpers;
  frame_workers_.reset();
}

namespace {
// The note fields a frame reads (its first 64 bytes) mostly straddle two cache lines.
inline void fetch(const Note* n) {
  __builtin_prefetch(n);
  __builtin_prefetch(reinterpret_cast<const char*>(n) + 63);
}
}  // namespace

void PlayScene::update_notes(double t, double dt) {
  ++frame_;
  if (seen_revision_ != revision_) {
    seen_revision_ = revision_;
    last_edit_frame_ = frame_;
  }
  if (have_prev_ && resync_all_) {
    resync_notes(t);
    return;
  }
  next_active_.clear();
  // The combo and the score text move once per frame, when the frame's notes are done: a seek
  // changes the combo for every note. Past the queues' limit effects and sounds are only counted.
  const bool fx = Note::make_effect_sound && Note::hit_node;
  const bool snd = Note::make_effect_sound && Note::sound_volume != 0;
  const double kk = k();
  const std::size_t fx_room = max_queued - std::min(max_queued, effects.size());
  const std::size_t snd_room = max_queued - std::min(max_queued, sounds.size());
  std::size_t fx_n = 0, snd_n = 0;
  int hits = 0, moved = 0;
  auto visit = [&](Note * n) __attribute__((always_inline)) {
    if (n->stamp == frame_) return;
    n->stamp = frame_;
    Note::Step s = n->update(t, dt);
    hits += s.hit;
    moved |= s.hit;
    if (s.effect && fx && fx_n++ < fx_room) effects.push_back(n->effect_event(kk));
    if (s.sound && snd && snd_n++ < snd_room) sounds.push_back(n->sound_event());
    if (!n->settled(t)) next_active_.push_back(n);
  };
  if (have_prev_ && !pending_.empty()) {
    // Notes filed since the last frame: as a fresh load would show them at t, without effects.
    int c = combo;
    for (Note* n : pending_) {
      if (n->stamp == frame_) continue;
      c -= n->hited && !n->fake;
      n->settle_at(t);
      c += n->hited && !n->fake;
      n->stamp = frame_;
      if (!n->settled(t)) next_active_.push_back(n);
    }
    set_combo(std::max(c, 0));
  }
  pending_.clear();
  for (Note* n : active_) visit(n);
  // Only notes whose start or end the clock crossed can change besides the active ones.
  if (!have_prev_) {
    for (auto& n : notes_list) visit(n.get());
  } else if (t >= prev_t_) {
    auto lo = std::upper_bound(notes_list.begin(), notes_list.end(), prev_t_,
                               [](double v, const NotePtr& n) { return v < n->start_time_second; });
    for (auto it = lo; it != notes_list.end() && (*it)->start_time_second <= t; ++it) {
      if (notes_list.end() - it > 16) fetch((it + 16)->get());
      visit(it->get());
    }
  } else {
    // While edits keep coming, a walk over every note is cheaper than sorting them by end.
    if (by_end_dirty_ && frame_ - last_edit_frame_ > 60) {
      by_end_.clear();
      by_end_.reserve(notes_list.size());
      for (auto& n : notes_list) by_end_.push_back(n.get());
      std::stable_sort(by_end_.begin(), by_end_.end(),
                       [](const Note* a, const Note* b) { return a->filed_end < b->filed_end; });
      by_end_dirty_ = false;
    }
    if (by_end_dirty_) {
      for (auto& n : notes_list)
        if (n->end_time_second > t && n->end_time_second <= prev_t_) visit(n.get());
    } else {
      auto lo = std::upper_bound(by_end_.begin(), by_end_.end(), t,
                                 [](double v, const Note* n) { return v < n->end_time_second; });
      for (auto it = lo; it != by_end_.end() && (*it)->end_time_second <= prev_t_; ++it) {
        if (by_end_.end() - it > 16) fetch(*(it + 16));
        visit(*it);
      }
    }
  }
  effects_started += fx_n;
  sounds_started += snd_n;
  if (moved) set_combo(combo + hits);
  std::swap(active_, next_active_);
  prev_t_ = t;
  have_prev_ = true;
}

void PlayScene::set_combo(int v) {
  combo = v;
  combo_visible = v >= 3;
  long long score = 0;
  if (notes_num > 0)
    score = static_cast<long long>(std::floor(static_cast<double>(v) / notes_num * 1000000.0));
  if (score < 0) score = 0;
  // Seven digits by hand: a seek can change the combo 100,000 times in one frame.
  char buf[24];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + score % 10);
    score /= 10;
  } while (score > 0 && len < 20);
  while (len < 7) buf[len++] = '0';
  score_text.assign(std::make_reverse_iterator(buf + len), std::make_reverse_iterator(buf));
}

void PlayScene::load_note_num() {
  notes_num = 0;
  for (auto& n : notes_list) {
    n->counted = !n->fake;
    notes_num += n->counted;
  }
}

void PlayScene::view_size_changed(double value) { view_size = value; }

void PlayScene::pause_music_press() {
  if (song) song->set_paused(!song->paused());
}

void PlayScene::skip_press() {
  if (song) song->seek(Game.current_time + 5.0);
}

void PlayScene::on_song_end() {
  if (song) song->play_from_start();
}

nlohmann::json PlayScene::to_chart_json() const {
  nlohmann::json bpm = nlohmann::json::array();
  for (const auto& p : Game.bpm_list) {
    BeatTime t = file_time(p.time);
    bpm.push_back({{t.whole, t.num, t.den}, std::isfinite(p.bpm) ? p.bpm : 0.0});
  }
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : lines_list) lines.push_back(l->to_record());
  return {{"version", Game.nvo_version}, {"bpm_list", bpm}, {"lines_list", lines}};
}

}  // namespace core
