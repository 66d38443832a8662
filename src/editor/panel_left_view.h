#pragma once
// The left tool panel: the edited line and layer, grid, jump, playback speed and view controls,
// the checks and statistics, saving and leaving. Two sections (Edit, Tool) and the items always
// shown (the tabs, saving and leaving). Every control calls a handler below, so the rules run
// without a display; gui() only draws and forwards.
#include <nlohmann/json.hpp>
#include <string>

#include "editor/model/panel_left.h"
#include "play/play_view.h"
#include "shell/anim.h"
#include "shell/widgets.h"

namespace core {
class JudgeLine;
class EventLayer;
}  // namespace core

namespace editor {

class EditorScreen;

class PanelLeft {
 public:
  static constexpr int kEdit = 0, kTool = 1;
  static constexpr double kHideDistance = 250;  // layout units (window pixels at 1920x1080)
  static constexpr double kHideSeconds = 0.3;

  explicit PanelLeft(EditorScreen& screen);
  ~PanelLeft();
  PanelLeft(const PanelLeft&) = delete;
  PanelLeft& operator=(const PanelLeft&) = delete;

  // The panel's own opening, a frame after the screen's: the chooser's maximum, grid 4, layer 0,
  // section 0.
  void open();
  // Per frame: the hide animation and a check waiting for its frame.
  void advance(double dt);
  // Draws the panel into the window rectangle r (its place before any drag).
  void gui(const play::Rect& r);

  // Sections.
  void change_section(int tab);
  int section() const { return section_; }

  // Edit.
  void change_edit_line(double value);
  void change_edit_event_layer(int value);
  void create_new_line();
  void change_hline_number(double value);
  void change_vline_space(double value);
  void change_vline_number(double value);
  void set_time(double t = kJumpFromField);
  void show_or_hide_line_id(int choice);  // 0 shown, otherwise hidden
  // Tool.
  void change_song_speed(double value);
  void change_game_scale(double value);
  void change_shower_size(double value);
  void change_bg_alpha(double value);
  // Checks: the error check runs on the frame after its first message.
  void clean_error_event();
  void data_organize_open();
  // The workspace's operations, offered again here.
  void reload_speed(int line = -1);
  core::JudgeLine* get_current_line();
  core::EventLayer* get_current_event_layer();
  void save_nvo();
  nlohmann::json get_editor_data() const;
  void reset_editor();
  void exit_editor();

  // Position: the drag handle's offset from the layout's place, and the hide animation.
  void reset_pos();
  void hide(bool hidden);
  bool visible() const { return visible_; }
  double opacity() const { return alpha_.value; }
  shell::MoveButton::Vec offset() const;
  shell::MoveButton& handle() { return handle_; }
  // Window pixels per layout unit (the screen sets it from the window size).
  double unit = 1;

  // The chooser follows the line count, also after a delete.
  int line_max() const;
  // Layer button i: enabled unless it is the current layer or the line lacks it.
  bool layer_enabled(int i) const;

  shell::NumberBox current_line;  // `CurrentLine`
  shell::NumberBox hline_number;  // `HLineNumber`
  shell::NumberBox vline_number;
  shell::SelectButton line_id;
  std::string time_field = "0";
  double vline_space = 1.2;
  std::string vline_space_text;
  double song_speed = 1.0, game_scale = 1.0, shower_size = 1920, bg_alpha = 10;
  std::string song_speed_text, game_scale_text, shower_size_text, bg_alpha_text;
  bool check_pending() const { return check_pending_; }

 private:
  void sync_line_chooser();
  void draw_edit(float w);
  void draw_tool(float w);
  void draw_always(float w);

  EditorScreen& screen_;
  int section_ = kEdit;
  shell::MoveButton handle_;
  shell::Anim x_, alpha_;
  bool visible_ = true;
  bool hiding_ = false;
  bool syncing_ = false;
  bool check_pending_ = false;
  int line_listener_ = 0;
};

}  // namespace editor
