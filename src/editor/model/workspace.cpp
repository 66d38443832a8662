/*
 * Runs an editing session on one chart, from opening to saving. open() takes the undo history's
 * size and position as the saved mark, and a successful save_nvo() takes them afresh;
 * unsaved_changes() compares against that mark and then asks the recovery tracker. The caller's
 * frame loop drives advance(), which moves the clock while the song stands still, fires auto-save
 * and steps the recovery copy. The tracker is created in open(), so code that uses it checks for
 * null first.
 */
#include "editor/model/workspace.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/versions.h"

namespace editor {

// [SECTION] Auto-save timer.

void AutoSaveTimer::start(double period) {
  // A period that is NaN, infinite, zero or negative leaves the timer stopped, so advance() does
  // not reach its fmod with a useless divisor.
  running_ = std::isfinite(period) && period > 0;
  period_ = running_ ? period : 0;
  elapsed_ = 0;
}

void AutoSaveTimer::stop() {
  running_ = false;
  elapsed_ = 0;
}

// With a period of 120 and 119 elapsed, a dt of 250 makes 369: one expiry is reported and 369 mod
// 120 = 9 is carried over, so later saves keep to the same rhythm.
int AutoSaveTimer::advance(double dt) {
  if (!running_ || !std::isfinite(dt) || dt <= 0) return 0;
  elapsed_ += dt;
  int fired = 0;
  // A long stall fires once: saving the same chart twice in a row gains nothing.
  if (elapsed_ >= period_) {
    fired = 1;
    elapsed_ = std::fmod(elapsed_, period_);
  }
  return fired;
}

// [SECTION] Workspace.

Workspace::Workspace(core::PlayScene& scene, EditorState& state, UndoRedoManager& history,
                     Post post)
    : scene_(scene), state_(state), history_(history), post_(std::move(post)) {}

// The listener captures this, so it must be removed before the object goes; 0 means none was
// registered.
Workspace::~Workspace() {
  if (listener_) Option.remove_listener(listener_);
}

void Workspace::message(const std::string& text, const std::string& type) {
  if (post_)
    post_([text, type] { DebugLayer.add_text(text, type); });
  else
    DebugLayer.add_text(text, type);
}

void Workspace::open(core::SongClock* song) {
  if (opened_) return;
  opened_ = true;
  if (song) song->set_paused(true);
  DebugLayer.add_text(opening_tip);
  auto_save_reload();
  listener_ = Option.add_listener(
      [this](const std::string& sort, const std::string& id, const core::OptionValue& v) {
        if (sort == "editor" && id == "auto_save") auto_save_reload();
        if (sort == "game" && id == "view_size" && view_size_changed)
          if (const double* d = std::get_if<double>(&v)) view_size_changed(*d);
      });
  // The marks are read after the clear, so a freshly opened chart counts as unchanged.
  history_.clear();
  saved_size_ = history_.size();
  saved_position_ = history_.position();
  double editing = 0;
  if (scene_.editor_data.is_object()) {
    auto it = scene_.editor_data.find("editing");
    if (it != scene_.editor_data.end() && it->is_number()) editing = it->get<double>();
  }
  Game.current_time = std::isfinite(editing) ? editing : 0.0;
  recovery_ = std::make_unique<RecoveryTracker>(scene_, state_, history_);
  // A copy that the library did not offer (a reset, a run from the command line) is put aside,
  // not overwritten by this visit's edits.
  if (core::has_pending_recovery(scene_.chart_folder())) {
    recovery_->writer().set_aside(scene_.chart_folder());
    DebugLayer.add_text("上次未保存的修改已放到一边，可在谱面库“更多”菜单的“历史版本”里找回",
                        "warn");
  }
  recovery_->rebase();
  if (view_size_changed) view_size_changed(Option.get_number("game", "view_size", 1.78));
}

void Workspace::auto_save_reload() {
  // Stopping first means a setting below 30 leaves the timer off, and a changed one starts
  // counting from zero.
  timer.stop();
  const double every = Option.get_number("editor", "auto_save", 120);
  if (every >= min_auto_save) timer.start(every);
}

void Workspace::auto_save() { save_nvo(); }

void Workspace::advance(double dt, bool song_playing) {
  if (!song_playing) {
    // The offset counts as thousandths of a second per call: 50 pixels move the clock by 0.05.
    if (std::isfinite(time_skip.offset)) Game.current_time += time_skip.offset / 1000;
    if (Game.current_time < 0 || !std::isfinite(Game.current_time)) Game.current_time = 0;
  }
  for (int n = timer.advance(dt); n > 0; --n) auto_save();
  if (recovery_) recovery_->advance(dt);
}

nlohmann::json Workspace::get_editor_data() const {
  return core::editor_file_json(scene_, Game.current_time);
}

bool Workspace::unsaved_changes() const {
  if (history_.size() != saved_size_ || history_.position() != saved_position_) return true;
  // Line, tempo and property edits are not in the history; the recovery tracker sees them.
  return recovery_ && recovery_->changed();
}

bool Workspace::save_nvo() {
  message("正在为主人保存文件，麻烦主人稍等哦");
  message("复制谱面模板");
  const std::string folder = scene_.chart_folder();
  std::string chart = "chart.json";
  auto it = scene_.info.is_object() ? scene_.info.find("chart") : scene_.info.end();
  if (scene_.info.is_object() && it != scene_.info.end() && it->is_string())
    chart = it->get<std::string>();
  message("正在保存文件");
  auto fail = [&](const std::string& why) {
    last_error = why;
    message("保存失败，原来的文件没有改动: " + why, "error");
    if (saved) saved(false);
    return false;
  };
  // The name comes from the chart's info, so one that is not a plain file name is refused before
  // the version copy and the save.
  if (!base::is_plain_name(chart))
    return fail(folder + "data.json: chart: 不是谱面文件夹里的文件名");

  // The files on disk become the newest saved version; failing that never stops the save.
  if (auto kept = core::keep_version(folder); !kept.message.empty())
    message(kept.message, kept.ok ? "warn" : "error");
  // All three files replace the old ones together, or none does.
  if (auto r = core::save_nvo(scene_, folder, get_editor_data()); !r) return fail(r.error);
  if (recovery_) {
    // Reached only when the save succeeded; after a failure the recovery copy and the marks stay,
    // and the edits still count as unsaved.
    recovery_->writer().clear(folder);
    recovery_->rebase();
  }
  last_error.clear();
  saved_size_ = history_.size();
  saved_position_ = history_.position();
  message("文件已经保存好啦！主人可以继续做谱了哦");
  if (saved) saved(true);
  return true;
}

}  // namespace editor
