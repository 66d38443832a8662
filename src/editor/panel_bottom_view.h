#pragma once
// The bottom bar: play and pause, which note type a tap adds, which timelines are shown, what a
// tap on a timeline does, the select type, hiding the left panel, clearing the selection, the
// clipboard buttons and undo/redo. The TimeSkip strip stands beside the timelines (the screen
// routes its touches). Handlers run without a display; gui() draws and forwards.
#include <string>

#include "play/play_view.h"
#include "shell/widgets.h"

namespace editor {

class EditorScreen;

class PanelBottom {
 public:
  explicit PanelBottom(EditorScreen& screen);
  ~PanelBottom();
  PanelBottom(const PanelBottom&) = delete;
  PanelBottom& operator=(const PanelBottom&) = delete;

  // Draws the bar into the window rectangle r; height() is what it took.
  void gui(const play::Rect& r);
  float height() const { return height_; }

  // The play toggle (`pause`): pressed plays.
  void change_state(bool toggled_on);
  bool pause_pressed() const;
  std::string play_icon() const;
  // Note type by list index (0 tap, 1 hold, 2 flick, 3 drag).
  void change_adding_type(int index);
  // 0 both timelines, 1 notes, 2 events.
  void change_edit_thing(int choice);
  // 0 add, 1 remove, 2 select.
  void change_edit_mode(int choice);
  // 0 single, 1 multiple: only the icon changes.
  void change_select_type(int choice);
  void hide_left(bool toggled_on);
  bool left_hidden() const { return left_hidden_; }
  // Clears both selections (notes and events).
  void clear_selection();

  shell::SelectButton edit_thing, edit_mode, select_type;
  std::string edit_thing_icon, select_type_icon;

 private:
  void sync_mode();
  EditorScreen& screen_;
  float height_ = 0;
  bool left_hidden_ = false;
  bool syncing_ = false;
};

}  // namespace editor
