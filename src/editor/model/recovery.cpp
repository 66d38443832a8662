#include "editor/model/recovery.h"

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
  // Closing the editor with edits still unwritten: the copy gets them before it goes.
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
  for (const auto& layer : l.event_layers)
    for (core::Channel c : core::EventLayer::types_list) mix(layer->channel(c)->list.size());
  if (l.extended)
    for (core::Channel c : core::EventLayer::types_list_extended)
      mix(l.extended->channel(c)->list.size());
  mix(l.event_layers.size());
  return h;
}

nlohmann::json RecoveryTracker::head_diff(const Head& a, const Head& b) {
  nlohmann::json d = nlohmann::json::object();
  if (a.name != b.name) d["name"] = b.name;
  if (a.group != b.group) d["group"] = b.group;
  if (a.texture != b.texture) d["texture"] = b.texture;
  if (a.ui_link != b.ui_link) d["ui_link"] = b.ui_link;
  if (a.parent != b.parent) d["parent"] = b.parent;
  if (a.order != b.order) d["order"] = b.order;
  if (a.cover != b.cover) d["cover"] = b.cover;
  return d;
}

void RecoveryTracker::rebase() {
  lines_.clear();
  for (std::size_t i = 0; i < scene_.lines_list.size(); ++i) {
    const auto& l = scene_.lines_list[i];
    Line& e = lines_[l.get()];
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

RecoveryTracker::Line& RecoveryTracker::entry(const core::JudgeLinePtr& l) {
  Line& e = lines_[l.get()];
  if (e.line.lock() != l) {
    // A line the saved chart does not have (or a new one at a freed address).
    e = Line{};
    e.line = l;
    e.dirty = true;
  }
  return e;
}

void RecoveryTracker::mark(const std::shared_ptr<core::JudgeLine>& l) {
  if (l) entry(l).dirty = true;
}

void RecoveryTracker::observe() {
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
  // The count guard looks at a slice of the lines each frame, so a write never pays for all
  // of them: every line is looked at within a few frames of any change.
  const std::size_t n = scene_.lines_list.size();
  for (std::size_t k = 0; k < std::min<std::size_t>(n, kGuardPerFrame); ++k) {
    if (guard_next_ >= n) guard_next_ = 0;
    const auto& l = scene_.lines_list[guard_next_++];
    Line& e = entry(l);
    std::uint64_t shape = shape_of(*l);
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
  observe();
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
  s.lines.reserve(scene_.lines_list.size());
  for (const auto& l : scene_.lines_list) {
    Line& e = entry(l);
    core::RecoveryLine out;
    if (e.dirty || e.base < 0 || !base_ok) {
      if (e.dirty || !e.text) {
        e.text = std::make_shared<const std::string>(core::write_line_text(*l));
        e.text_head = head_of(*l);
      }
      if (e.dirty) e.base = -1;
      e.dirty = false;
      out.record = e.text;
      // Head fields changed since the record was written (a deletion renumbers parents) go
      // beside it rather than writing the whole record again.
      if (!same_head(e.text_head, *l)) out.head = head_diff(e.text_head, head_of(*l));
      ++s.changed;
    } else {
      out.base = e.base;
      if (!same_head(e.base_head, *l)) {
        out.head = head_diff(e.base_head, head_of(*l));
        ++s.changed;
      }
    }
    s.lines.push_back(std::move(out));
  }
  return s;
}

bool RecoveryTracker::write_now() {
  observe();
  // The saved file is still being hashed (just after opening or saving): wait for it rather
  // than write every line whole.
  if (!unwritten_ || writer_.rebase_pending()) return false;
  writer_.write(snapshot());
  unwritten_ = false;
  since_write_ = 0;
  return true;
}

void RecoveryTracker::advance(double dt) {
  observe();
  since_write_ += dt;
  if (unwritten_ && since_write_ >= kInterval) write_now();
}

}  // namespace editor
