// Edits of a loaded chart: filing notes, batches, tempo changes, removing and restoring lines.
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/note_filing.h"
#include "core/play_scene.h"

namespace core {

namespace {

// Keeps a scene's note and line lists consistent while a chart is edited. Notes stand in
// notes_list in order of filed_start, so notes with equal starts are neighbours and multi-hit
// flags can be mended by looking one place to either side. Edits also adjust the combo, the note
// count and the lists of raw note pointers, then raise the revision. Removing a line returns what
// insert_line needs to put it back, and both tell the listeners once the scene has been
// renumbered.
bool by_filed_start(const NotePtr& a, const NotePtr& b) { return a->filed_start < b->filed_start; }

// The comparison is exact, with no tolerance: two notes form a multi-hit only when their filed
// starts are the same value.
bool same_start(const Note& a, const Note& b) { return a.filed_start == b.filed_start; }

// load_note runs only when the flag really changes, so rechecking a long list costs little where
// nothing moved.
void set_multiple(Note& n, bool multi) {
  if (n.is_multiple == multi) return;
  n.is_multiple = multi;
  n.load_note();
}

// After a note left place `at`: a neighbour left alone in its start is no longer a multi-hit.
void recheck_after_erase(std::vector<NotePtr>& list, std::size_t at) {
  auto alone = [&](std::size_t i) {
    bool left = i > 0 && same_start(*list[i - 1], *list[i]);
    bool right = i + 1 < list.size() && same_start(*list[i + 1], *list[i]);
    return !left && !right;
  };
  if (at > 0 && alone(at - 1)) set_multiple(*list[at - 1], false);
  if (at < list.size() && alone(at)) set_multiple(*list[at], false);
}

// The gaps are places in the list after compaction, because recheck_after_erase looks at the notes
// now standing at g - 1 and g.
void recheck_gaps(std::vector<NotePtr>& list, const std::vector<std::size_t>& gaps) {
  for (std::size_t g : gaps) recheck_after_erase(list, g);
}

// Notes just filed at `at`: multi-hits with whatever starts with them.
void recheck_added(std::vector<NotePtr>& list, const std::vector<std::size_t>& at) {
  for (std::size_t p : at) {
    Note& n = *list[p];
    bool left = p > 0 && same_start(*list[p - 1], n);
    bool right = p + 1 < list.size() && same_start(*list[p + 1], n);
    if (left) set_multiple(*list[p - 1], true);
    if (right) set_multiple(*list[p + 1], true);
    n.is_multiple = left || right;
    n.load_note();
  }
}

// Multi-hit flags of the whole list from its runs of equal starts.
void recheck_all(std::vector<NotePtr>& list) {
  // Walks from run to run. Starts 1.0, 1.0, 2.5 give a = 0, b = 2, so both notes are flagged; then
  // a = 2, b = 3, a run of one, which is cleared.
  for (std::size_t a = 0; a < list.size();) {
    std::size_t b = a + 1;
    while (b < list.size() && same_start(*list[b], *list[a])) ++b;
    for (std::size_t c = a; c < b; ++c) set_multiple(*list[c], b - a > 1);
    a = b;
  }
}

}  // namespace

// One counter serves all scenes, so a mark left on a note by an earlier batch does not match a new
// batch until the 32-bit count wraps round.
std::uint32_t PlayScene::next_batch_mark() {
  static std::uint32_t mark = 0;
  if (++mark == 0) ++mark;  // 0 means unmarked
  return mark;
}

// Files into the scene's list only; the line's own notes list is not touched here. add_notes does
// both.
void PlayScene::file_note(const NotePtr& n) {
  std::size_t at = filing::insert_place(notes_list, n->filed_start, filing::by_filed);
  filing::insert_at(notes_list, at, n);
  bool multi = (at > 0 && same_start(*notes_list[at - 1], *n)) ||
               (at + 1 < notes_list.size() && same_start(*notes_list[at + 1], *n));
  if (multi) {
    if (at > 0 && same_start(*notes_list[at - 1], *n)) set_multiple(*notes_list[at - 1], true);
    if (at + 1 < notes_list.size() && same_start(*notes_list[at + 1], *n))
      set_multiple(*notes_list[at + 1], true);
  }
  n->is_multiple = multi;
  n->load_note();
  n->counted = !n->fake;
  notes_num += n->counted;
  by_end_dirty_ = true;
  pending_.push_back(n.get());
  set_combo(combo);
  ++revision_;
}

void PlayScene::unfile_note(Note& n) {
  long at = filing::find(notes_list, &n, n.filed_start, filing::by_filed);
  if (at < 0) return;
  // Holds the list's pointer until the function returns, so n stays valid while the flags, counts
  // and raw pointer lists below are mended.
  NotePtr keep = filing::erase_at(notes_list, static_cast<std::size_t>(at));
  recheck_after_erase(notes_list, static_cast<std::size_t>(at));
  if (n.hited && !n.fake) --combo;
  notes_num -= n.counted;
  n.counted = false;
  set_combo(std::max(combo, 0));
  by_end_dirty_ = true;
  std::erase(active_, &n);
  std::erase(next_active_, &n);
  std::erase(pending_, &n);
  ++revision_;
}

std::size_t PlayScene::add_notes(const std::vector<NotePtr>& list) {
  std::vector<std::vector<NotePtr>> per_line(lines_list.size());
  std::vector<NotePtr> fresh;
  fresh.reserve(list.size());
  for (const auto& n : list) {
    // Notes that are null, already filed or name a line outside the list are skipped, so the
    // returned count can be smaller than the list given.
    if (!n || n->filed || n->from_line < 0 || n->from_line >= static_cast<int>(lines_list.size()))
      continue;
    JudgeLine& line = *lines_list[n->from_line];
    if (!line.take_note(*n)) continue;
    per_line[n->from_line].push_back(n);
    fresh.push_back(n);
  }
  if (fresh.empty()) return 0;
  for (std::size_t i = 0; i < per_line.size(); ++i)
    if (!per_line[i].empty()) filing::merge(lines_list[i]->notes, per_line[i]);
  // merge returns the places the new notes took, and recheck_added flags them and their
  // neighbours. This needs the finished list: two new notes with equal starts must see each other.
  recheck_added(notes_list, filing::merge(notes_list, fresh));
  for (auto& n : fresh) {
    n->counted = !n->fake;
    notes_num += n->counted;
    pending_.push_back(n.get());
  }
  by_end_dirty_ = true;
  set_combo(combo);
  ++revision_;
  return fresh.size();
}

std::size_t PlayScene::remove_notes(const std::vector<NotePtr>& list) {
  const std::uint32_t mark = next_batch_mark();
  std::vector<NotePtr> going;  // keeps them alive while the lists let go
  std::vector<char> line_hit(lines_list.size(), 0);
  for (const auto& n : list) {
    // The mark doubles as a duplicate check: a note listed twice already carries this batch's mark
    // the second time and is passed over, so the counts below drop once.
    if (!n || !n->filed || n->batch_mark == mark || !n->from_line_node ||
        n->from_line_node->scene != this)
      continue;
    n->batch_mark = mark;
    going.push_back(n);
    int li = n->from_line_node->id;
    if (li >= 0 && li < static_cast<int>(line_hit.size())) line_hit[li] = 1;
  }
  if (going.empty()) return 0;
  auto marked = [mark](const NotePtr& n) { return n->batch_mark == mark; };
  for (std::size_t i = 0; i < lines_list.size(); ++i)
    if (line_hit[i]) std::erase_if(lines_list[i]->notes, marked);
  recheck_gaps(notes_list, filing::compact_marked(notes_list, mark));
  auto raw_marked = [mark](const Note* n) { return n->batch_mark == mark; };
  by_end_dirty_ = true;
  // The predicate reads the mark through raw pointers, so the notes must still be alive here;
  // `going` ensures that.
  std::erase_if(active_, raw_marked);
  std::erase_if(next_active_, raw_marked);
  std::erase_if(pending_, raw_marked);
  for (auto& n : going) {
    if (n->hited && !n->fake) --combo;
    notes_num -= n->counted;
    n->from_line_node->drop_note(*n);
  }
  set_combo(std::max(combo, 0));
  ++revision_;
  return going.size();
}

// Rebuilds the combo and the active list from scratch for time t instead of adjusting them, so the
// result does not depend on where playback stood before.
void PlayScene::resync_notes(double t) {
  resync_all_ = false;
  pending_.clear();
  int c = 0;
  active_.clear();
  for (auto& np : notes_list) {
    Note& n = *np;
    bool was_hit = n.hited, was_pinned = n.pinned, was_head = n.head_shown;
    double keep = n.hold_add_effect_time;
    n.settle_at(t);
    // If settling left the hit, pinned and head flags as they were, the hold's effect time is put
    // back to its earlier value.
    if (n.hited == was_hit && n.pinned == was_pinned && n.head_shown == was_head)
      n.hold_add_effect_time = keep;
    if (n.hited && !n.fake) ++c;
    n.stamp = frame_;
    if (!n.settled(t)) active_.push_back(&n);
  }
  set_combo(c);
  prev_t_ = t;
  have_prev_ = true;
}

// Order matters: seconds are recomputed first, filed_start and filed_end are copied from them, and
// only then can the lists be checked for order.
void PlayScene::reload_times() {
  if (!Game.bpm_list.empty()) Game.bpm = Game.bpm_list.front().bpm;
  for (auto& line : lines_list) {
    for (auto& layer : line->event_layers) layer->reload_times();
    if (line->extended) line->extended->reload_times();
    for (auto& n : line->notes) {
      n->reload_seconds();
      n->filed_start = n->start_time_second;
      n->filed_end = n->end_time_second;
      line->load_floor_pos_for(*n);
    }
    // Tempos above zero keep the order of times; a stable sort only mends what they cannot.
    if (!std::is_sorted(line->notes.begin(), line->notes.end(), by_filed_start))
      std::stable_sort(line->notes.begin(), line->notes.end(), by_filed_start);
  }
  if (!std::is_sorted(notes_list.begin(), notes_list.end(), by_filed_start))
    std::stable_sort(notes_list.begin(), notes_list.end(), by_filed_start);
  // New seconds can make starts equal or part them anywhere in the chart, so the flags are redone
  // for the whole list.
  recheck_all(notes_list);
  by_end_dirty_ = true;
  mark_edited();
}

LoadResult PlayScene::set_bpm_list(const BpmList& list) {
  if (list.empty()) return LoadResult::fail("BPM 列表不能为空");
  // The whole list is checked before anything is assigned, so a refused list leaves the current
  // tempos in place. isfinite also turns away NaN, which `<= 0` would let through.
  for (const auto& p : list)
    if (!std::isfinite(p.bpm) || p.bpm <= 0)
      return LoadResult::fail("BPM 必须是大于 0 的数 (" + std::to_string(p.bpm) + ")");
  Game.bpm_list = list;
  reload_times();
  return {};
}

void PlayScene::renumber_lines(int from) {
  for (int i = from; i < static_cast<int>(lines_list.size()); ++i) {
    JudgeLine& l = *lines_list[i];
    l.id = i;
    // Speed points are the layer's own workings, never picked or saved: only what a charter
    // wrote is relabelled (the points are most of a chart's events).
    auto relabel = [i](EventLayer& layer) {
      layer.from_line = i;
      for (const EventManager& c : layer.channels())
        if (c.type != Channel::speed)
          for (const auto& e : c.list) e->from_line = i;
    };
    for (auto& layer : l.event_layers) relabel(*layer);
    if (l.extended) relabel(*l.extended);
    for (auto& n : l.notes) n->from_line = i;
  }
}

LineRemoval PlayScene::delect_line(int index) {
  LineRemoval r;
  if (index < 0 || index >= static_cast<int>(lines_list.size())) {
    r.message = "没有这条判定线 (" + std::to_string(index) + ")";
    return r;
  }
  if (lines_list.size() <= 1) {
    r.message = "谱面至少要有一条判定线, 最后一条不能删除";
    return r;
  }
  r.index = index;
  r.line = lines_list[index];
  JudgeLine& gone = *r.line;
  // Its notes leave the scene's list in one pass; the line keeps them for a restore.
  const std::uint32_t mark = next_batch_mark();
  for (auto& n : gone.notes) n->batch_mark = mark;
  auto raw_marked = [mark](const Note* n) { return n->batch_mark == mark; };
  recheck_gaps(notes_list, filing::compact_marked(notes_list, mark));
  by_end_dirty_ = true;
  std::erase_if(active_, raw_marked);
  std::erase_if(next_active_, raw_marked);
  std::erase_if(pending_, raw_marked);
  for (auto& n : gone.notes) {
    // hited is read before reset_play_state runs, so the combo loses the hits this line had given.
    if (n->hited && !n->fake) --combo;
    notes_num -= n->counted;
    n->counted = false;
    n->reset_play_state();
  }
  lines_list.erase(lines_list.begin() + index);
  // insert_line refuses a line that still has a scene, so this is what lets the removed line come
  // back.
  gone.scene = nullptr;
  gone.father_node = nullptr;
  for (int i = 0; i < static_cast<int>(lines_list.size()); ++i) {
    JudgeLine& l = *lines_list[i];
    if (l.father == index) {
      l.father = -1;
      r.orphans.push_back(i);
    } else if (l.father > index) {
      --l.father;
    }
  }
  renumber_lines(index);
  for (auto& l : lines_list) l->set_father(lines_list);
  set_combo(std::max(combo, 0));
  ++revision_;
  r.ok = true;
  LineChange c{false, index, r.line.get(),
               std::min(index, static_cast<int>(lines_list.size()) - 1)};
  // A copy: a listener may add or remove listeners.
  auto listeners = line_listeners_;
  for (auto& [id, fn] : listeners) fn(c);
  return r;
}

bool PlayScene::insert_line(int index, JudgeLinePtr line, const std::vector<int>& children) {
  if (!line || line->scene || index < 0 || index > static_cast<int>(lines_list.size()))
    return false;
  // Done before the insertion, so the returning line's own father number is left as it was when
  // the line was taken out.
  for (auto& l : lines_list)
    if (l->father >= index) ++l->father;
  lines_list.insert(lines_list.begin() + index, line);
  line->scene = this;
  for (int c : children) {
    int now = c >= index ? c + 1 : c;
    if (now >= 0 && now < static_cast<int>(lines_list.size()) && now != index)
      lines_list[now]->father = index;
  }
  renumber_lines(index);
  for (auto& l : lines_list) l->set_father(lines_list);
  // Its notes come back at the seconds of today's tempo list.
  std::vector<NotePtr> notes = std::move(line->notes);
  // add_notes merges the notes back into line->notes, so the list must be empty first or they
  // would stand in it twice.
  line->notes.clear();
  for (auto& n : notes) line->drop_note(*n);
  add_notes(notes);
  line->reload_speed();
  ++revision_;
  LineChange c{true, index, line.get(), index};
  auto listeners = line_listeners_;
  for (auto& [id, fn] : listeners) fn(c);
  return true;
}

// Ids come from a rising counter, not from places in the list, so removing one listener leaves the
// other ids valid.
int PlayScene::add_line_listener(std::function<void(const LineChange&)> fn) {
  int id = next_listener_++;
  line_listeners_.emplace_back(id, std::move(fn));
  return id;
}

void PlayScene::remove_line_listener(int id) {
  std::erase_if(line_listeners_, [id](const auto& p) { return p.first == id; });
}

}  // namespace core
