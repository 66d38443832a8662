#pragma once
// The editor's history: one list of named actions and the index of the last one done. The caller
// has always made the change already; closing an action only stores it. Undo runs an action's
// undo steps in the order they were recorded, redo its redo steps likewise.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor {

class UndoRedoManager {
 public:
  using Step = std::function<void()>;

  // Opening while an action is open joins it: only the outermost close stores the action.
  void create_action(const std::string& name);
  void commit_action();
  bool is_action_open() const { return depth_ > 0; }

  void add_do_method(Step step);
  void add_undo_method(Step step);
  // A value assignment fixed now: the object stays alive through the step.
  template <typename T, typename V>
  void add_do_property(std::shared_ptr<T> object, V T::*field, V value) {
    add_do_method([object = std::move(object), field, value] { (*object).*field = value; });
  }
  template <typename T, typename V>
  void add_undo_property(std::shared_ptr<T> object, V T::*field, V value) {
    add_undo_method([object = std::move(object), field, value] { (*object).*field = value; });
  }
  // Objects kept alive by one side of the open action while they are outside the chart.
  void add_do_reference(std::shared_ptr<const void> object);
  void add_undo_reference(std::shared_ptr<const void> object);

  // Show "撤销: "/"重做: " + the name; nothing (and no message) when there is nothing to do.
  bool undo();
  bool redo();
  bool has_undo() const { return position_ >= 0; }
  bool has_redo() const { return position_ + 1 < static_cast<int>(actions_.size()); }
  // The name of the action at the position, or "" when none is done.
  std::string get_current_action_name() const;
  std::size_t size() const { return actions_.size(); }
  int position() const { return position_; }
  // Drops the redo branch, then every action; the history is empty afterwards.
  void clear();
  // How many actions were ever begun: tells a new action from a redo at the same position.
  std::uint64_t created() const { return created_; }
  // True while steps run: recorders use it to keep replays out of the history.
  bool is_running() const { return running_; }

  // A step that cannot act (its line is gone) says why once per undo or redo.
  void refuse(const std::string& why);

 private:
  struct Action {
    std::string name;
    std::vector<Step> do_steps, undo_steps;
    std::vector<std::shared_ptr<const void>> do_refs, undo_refs;
  };
  void discard_redo_branch();
  void run(std::vector<Step>& steps);

  std::vector<Action> actions_;
  int position_ = -1;
  int depth_ = 0;
  std::uint64_t created_ = 0;
  int ignored_ = 0;
  bool running_ = false;
  std::vector<std::string> refusals_;
};

}  // namespace editor

// The history the editor screens use; the editor clears it each time it opens. Inside namespace
// editor the class hides it: write ::UndoRedoManager.
extern editor::UndoRedoManager UndoRedoManager;
