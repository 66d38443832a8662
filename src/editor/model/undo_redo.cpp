#include "editor/model/undo_redo.h"

#include <algorithm>

#include "core/messages.h"

editor::UndoRedoManager UndoRedoManager;

namespace editor {

void UndoRedoManager::discard_redo_branch() {
  // Objects of the redo side die with their action unless the chart still holds them.
  actions_.resize(static_cast<std::size_t>(position_ + 1));
}

void UndoRedoManager::create_action(const std::string& name) {
  // Replayed steps never record: they would cut the list that is being run.
  if (running_) {
    ++ignored_;
    return;
  }
  if (depth_++ > 0) return;
  discard_redo_branch();
  actions_.push_back(Action{name, {}, {}, {}, {}});
  ++created_;
}

void UndoRedoManager::commit_action() {
  if (ignored_ > 0) {
    --ignored_;
    return;
  }
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  position_ = static_cast<int>(actions_.size()) - 1;
}

void UndoRedoManager::add_do_method(Step step) {
  if (depth_ > 0) actions_.back().do_steps.push_back(std::move(step));
}

void UndoRedoManager::add_undo_method(Step step) {
  if (depth_ > 0) actions_.back().undo_steps.push_back(std::move(step));
}

void UndoRedoManager::add_do_reference(std::shared_ptr<const void> object) {
  if (depth_ > 0 && object) actions_.back().do_refs.push_back(std::move(object));
}

void UndoRedoManager::add_undo_reference(std::shared_ptr<const void> object) {
  if (depth_ > 0 && object) actions_.back().undo_refs.push_back(std::move(object));
}

void UndoRedoManager::refuse(const std::string& why) {
  if (std::find(refusals_.begin(), refusals_.end(), why) == refusals_.end())
    refusals_.push_back(why);
}

void UndoRedoManager::run(std::vector<Step>& steps) {
  running_ = true;
  refusals_.clear();
  // A step may record (a replayed selection); the list is not touched while it runs.
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i]();
  running_ = false;
  for (const auto& why : refusals_) DebugLayer.add_text(why, "error");
  refusals_.clear();
}

bool UndoRedoManager::undo() {
  // Undo inside an open action would split it; the open action is finished by its caller first.
  if (depth_ > 0 || !has_undo()) return false;
  Action& a = actions_[static_cast<std::size_t>(position_)];
  DebugLayer.add_text("撤销: " + a.name);
  run(a.undo_steps);
  --position_;
  return true;
}

bool UndoRedoManager::redo() {
  if (depth_ > 0 || !has_redo()) return false;
  ++position_;
  Action& a = actions_[static_cast<std::size_t>(position_)];
  run(a.do_steps);
  DebugLayer.add_text("重做: " + a.name);
  return true;
}

std::string UndoRedoManager::get_current_action_name() const {
  return position_ >= 0 ? actions_[static_cast<std::size_t>(position_)].name : std::string();
}

void UndoRedoManager::clear() {
  if (running_) return;
  discard_redo_branch();
  actions_.clear();
  position_ = -1;
  depth_ = 0;
}

}  // namespace editor
