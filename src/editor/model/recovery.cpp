#include "editor/model/recovery.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/chart_file.h"
#include "core/event.h"
#include "core/event_layer.h"

namespace editor {

namespace {
std::string chart_name(const nlohmann::json& info) {
  if (info.is_object())
    if (auto it = info.find("chart"); it != info.end() && it->is_string())
      return it->get<std::string>();
  return "chart.json";
}
}  // namespace

RecoveryTracker::RecoveryTracker(core::PlayScene& scene, EditorState& state,
                                 UndoRedoManager& history)
    : scene_(scene), state_(state), history_(history) {}

RecoveryTracker::~RecoveryTracker() {
  // Closing the editor: the copy gets every edit before it goes, wherever it was made.
  observe(scene_.lines_list.size());
  if (unwritten_) write_now();
}

RecoveryTracker::Head RecoveryTracker::head_of(const core::JudgeLine& l) {
  return {l.line_name, l.group, l.line_texture, l.attach_ui_name, l.father, l.z_order, l.is_cover};
}

bool RecoveryTracker::same_head(const Head& h, const core::JudgeLine& l) {
  return h.parent == l.father && h.order == l.z_order && h.cover == l.is_cover &&
         h.name == l.line_name && h.group == l.group && h.texture == l.line_texture &&
         h.ui_link == l.attach_ui_name;
}

std::uint64_t RecoveryTracker::shape_of(const core::JudgeLine& l) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ l.notes.size();
  auto mix = [&h](std::size_t n) { h = (h ^ n) * 0x100000001b3ull + (h >> 31); };
  // A layer's channels lie side by side: walking them in that order keeps the look cheap.
  for (const auto& layer : l.event_layers)
    for (const auto& ch : layer->channels()) mix(ch.list.size());
  if (l.extended)
    for (const auto& ch : l.extended->channels()) mix(ch.list.size());
  mix(l.event_layers.size());
  return h;
}

core::RecoveryHead RecoveryTracker::head_diff(const Head& a, const core::JudgeLine& b) {
  using F = core::RecoveryHead;
  core::RecoveryHead d;
  if (a.parent != b.father) {
    d.fields |= F::parent;
    d.parent_value = b.father;
  }
  if (a.order != b.z_order) {
    d.fields |= F::order;
    d.order_value = b.z_order;
  }
  if (a.cover != b.is_cover) {
    d.fields |= F::cover;
    d.cover_value = b.is_cover;
  }
  const std::uint8_t texts = (a.name != b.line_name ? F::name : 0) |
                             (a.group != b.group ? F::group : 0) |
                             (a.texture != b.line_texture ? F::texture : 0) |
                             (a.ui_link != b.attach_ui_name ? F::ui_link : 0);
  if (texts) {
    d.fields |= texts;
    d.texts = std::make_unique<std::array<std::string, 4>>(
        std::array<std::string, 4>{b.line_name, b.group, b.line_texture, b.attach_ui_name});
  }
  return d;
}

namespace {
bool same_line(const std::weak_ptr<core::JudgeLine>& w, const core::JudgeLinePtr& p) {
  // By owner, so a new line at a freed line's address is never taken for it.
  return !w.owner_before(p) && !p.owner_before(w);
}
}  // namespace

void RecoveryTracker::sync() {
  const auto& list = scene_.lines_list;
  const std::size_t n = list.size();
  if (n == lines_.size()) {
    std::size_t i = 0;
    while (i < n && same_line(lines_[i].line, list[i])) ++i;
    if (i == n) return;
  }
  std::vector<Line> now;
  now.reserve(n);
  std::unordered_map<const core::JudgeLine*, std::size_t> where;
  bool indexed = false;
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = list[i];
    // Most changes remove or add one line: follow the old order first.
    if (j < lines_.size() && same_line(lines_[j].line, p)) {
      now.push_back(std::move(lines_[j++]));
      continue;
    }
    if (j + 1 < lines_.size() && same_line(lines_[j + 1].line, p)) {
      j += 2;
      now.push_back(std::move(lines_[j - 1]));
      continue;
    }
    if (!indexed) {
      for (std::size_t k = 0; k < lines_.size(); ++k)
        if (auto sp = lines_[k].line.lock()) where.emplace(sp.get(), k);
      indexed = true;
    }
    // A moved-from entry has no line left, so it is never taken twice.
    if (auto it = where.find(p.get()); it != where.end() && same_line(lines_[it->second].line, p)) {
      now.push_back(std::move(lines_[it->second]));
      continue;
    }
    // A line the saved chart does not have.
    Line& e = now.emplace_back();
    e.line = p;
    e.dirty = true;
    e.shape = shape_of(*p);
  }
  lines_ = std::move(now);
}

void RecoveryTracker::rebase() {
  lines_.clear();
  lines_.reserve(scene_.lines_list.size());
  for (std::size_t i = 0; i < scene_.lines_list.size(); ++i) {
    const auto& l = scene_.lines_list[i];
    Line& e = lines_.emplace_back();
    e.line = l;
    e.base = static_cast<int>(i);
    e.base_head = e.text_head = head_of(*l);
    e.shape = shape_of(*l);
  }
  action_lines_.assign(history_.size(), {});
  since_action_.clear();
  seen_edit_ = scene_.edit_revision();
  seen_model_ = core::model_revision;
  seen_size_ = history_.size();
  seen_position_ = history_.position();
  seen_created_ = history_.created();
  seen_bpm_ = Game.bpm_list;
  changed_ = unwritten_ = false;
  since_write_ = 0;
  writer_.rebase(scene_.chart_folder(), chart_name(scene_.info));
}

void RecoveryTracker::mark(const std::shared_ptr<core::JudgeLine>& l) {
  if (!l) return;
  const auto& list = scene_.lines_list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == l) {
      lines_[i].dirty = true;
      return;
    }
}

void RecoveryTracker::observe(std::size_t guard) {
  sync();
  bool moved = scene_.edit_revision() != seen_edit_ || core::model_revision != seen_model_;
  if (moved) {
    seen_edit_ = scene_.edit_revision();
    seen_model_ = core::model_revision;
    if (auto cur = state_.current_line_ptr()) {
      mark(cur);
      if (since_action_.empty() || since_action_.back().lock() != cur) since_action_.push_back(cur);
    }
  }
  const std::size_t size = history_.size();
  const int pos = history_.position();
  const std::uint64_t created = history_.created();
  if (size != seen_size_ || pos != seen_position_ || created != seen_created_) {
    moved = true;
    // Undo and redo step over actions that may have been made on other lines.
    int lo = std::min(pos, seen_position_), hi = std::max(pos, seen_position_);
    for (int i = lo + 1; i <= hi; ++i)
      if (i >= 0 && static_cast<std::size_t>(i) < action_lines_.size())
        for (const auto& w : action_lines_[static_cast<std::size_t>(i)]) mark(w.lock());
    action_lines_.resize(size);
    // New actions take the top places (a redo branch they cut is gone): their lines are the
    // ones edited since the last look at the history.
    const std::uint64_t fresh = std::min<std::uint64_t>(created - seen_created_, size);
    for (std::size_t i = size - fresh; i < size; ++i) action_lines_[i] = since_action_;
    since_action_.clear();
    seen_size_ = size;
    seen_position_ = pos;
    seen_created_ = created;
  }
  // The count guard looks at a slice of the lines each frame, so no frame pays for all of
  // them: every line is looked at within about kGuardRound of any change.
  const std::size_t n = scene_.lines_list.size();
  const std::size_t slice = std::min(n, guard);
  for (std::size_t k = 0; k < slice; ++k) {
    if (guard_next_ >= n) guard_next_ = 0;
    Line& e = lines_[guard_next_];
    std::uint64_t shape = shape_of(*scene_.lines_list[guard_next_++]);
    if (shape != e.shape) {
      e.dirty = true;
      moved = true;
    }
    e.shape = shape;
  }
  if (Game.bpm_list != seen_bpm_) {
    seen_bpm_ = Game.bpm_list;
    moved = true;
  }
  if (moved) changed_ = unwritten_ = true;
}

core::RecoverySnapshot RecoveryTracker::snapshot() {
  observe(kGuardMin);
  return build();
}

core::RecoverySnapshot RecoveryTracker::build() {
  core::RecoverySnapshot s;
  s.folder = scene_.chart_folder();
  s.chart = chart_name(scene_.info);
  s.info = scene_.info;
  s.editor = core::editor_file_json(scene_, Game.current_time);
  s.bpm_list = nlohmann::json::array();
  for (const auto& p : Game.bpm_list)
    s.bpm_list.push_back({{p.time.whole, p.time.num, p.time.den}, p.bpm});
  // A saved file that could not be read cannot be named: every line goes whole.
  const bool base_ok = writer_.base_known();
  const auto& list = scene_.lines_list;
  s.lines = writer_.spare_lines();
  s.lines.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The scan is bound by fetching each line's head fields: ask for the next ones early.
    if (i + 4 < list.size()) {
      const char* ahead = reinterpret_cast<const char*>(list[i + 4].get());
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
    }
    const core::JudgeLine& l = *list[i];
    Line& e = lines_[i];
    core::RecoveryLine& out = s.lines.emplace_back();
    if (e.dirty || e.base < 0 || !base_ok) {
      // The record's text is made on the writer's thread from a copy of the line.
      if (e.dirty || !e.text) {
        e.text = std::make_shared<const core::LineRecord>(l);
        e.text_head = head_of(l);
      }
      if (e.dirty) e.base = -1;
      e.dirty = false;
      out.later = e.text;
      // Head fields changed since the record was taken (a deletion renumbers parents) go
      // beside it rather than taking the whole record again.
      if (!same_head(e.text_head, l)) out.head = head_diff(e.text_head, l);
      ++s.changed;
    } else {
      out.base = e.base;
      if (!same_head(e.base_head, l)) {
        out.head = head_diff(e.base_head, l);
        ++s.changed;
      }
    }
  }
  return s;
}

bool RecoveryTracker::write_now() {
  observe(kGuardMin);
  // The saved file is still being hashed (just after opening or saving): wait for it rather
  // than write every line whole.
  if (!unwritten_ || writer_.rebase_pending()) return false;
  writer_.write(build());
  unwritten_ = false;
  since_write_ = 0;
  return true;
}

void RecoveryTracker::advance(double dt) {
  const double share = std::ceil(static_cast<double>(scene_.lines_list.size()) *
                                 std::clamp(dt, 0.0, kGuardRound) / kGuardRound);
  observe(std::max(kGuardMin, static_cast<std::size_t>(share)));
  since_write_ += dt;
  if (unwritten_ && since_write_ >= kInterval) write_now();
}

}  // namespace editor
