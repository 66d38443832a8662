#pragma once
// The chart editor screen: a live preview (a play view over the window) with the note and event
// timelines in front of it, the TimeSkip strip, the left tool panel, the right panel and the
// bottom bar. Every edit goes through the edit road into the preview's own scene.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/metronome_player.h"
#include "editor/model/clipboard.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/shower_events.h"
#include "editor/model/shower_notes.h"
#include "editor/model/workspace.h"
#include "editor/waveform_view.h"
#include "platform/app_loop.h"
#include "play/play_view.h"
#include "shell/popup.h"
#include "shell/services.h"
#include "shell/tempo_finder_panel.h"
#include "shell/widgets.h"

namespace editor {

using ScreenMaker = std::function<std::unique_ptr<platform::Screen>()>;
// Where the editor's exit leads (the library); without one the app closes.
void set_exit_screen(ScreenMaker maker);
// The library's 编辑 opens this screen on the chart; a chart that fails to load opens nothing.
void wire_edit_chart(platform::App& app);
// A built-in picture by its path from the program's folder ("assets/images/..."), or none.
shell::Texture editor_icon(const std::string& path);

// Window rectangles of the screen's parts, in pixels.
struct EditorLayout {
  play::Rect bar, preview, note_timeline, event_timeline, time_skip;
  play::Rect left_panel, right_panel;  // where the side panels stand before any drag
  double strip_scale = 1;              // window pixels per timeline pixel
  bool portrait = false;               // panels below the timelines instead of beside them
};

class PanelLeft;
class PanelBottom;
class PanelRight;
class LineManagerView;

class EditorScreen : public platform::Screen {
 public:
  explicit EditorScreen(std::string chart_dir, play::PlayAudio audio = {});
  ~EditorScreen() override;

  // Reads the chart into the preview; false when it cannot be edited (load_error() says why,
  // and the message list too).
  bool open();
  bool failed() const { return preview_.failed(); }
  const std::string& load_error() const { return preview_.load_error(); }

  void enter() override;
  void leave() override;
  void pointer(const platform::PointerEvent& e) override;
  void key(const platform::KeyEvent& e) override;
  void resized(int width, int height) override { lay_out(width, height); }
  void process(double dt) override;
  void gui() override;
  void draw(SDL_Renderer* renderer) override;

  // What the controls and keys do.
  bool playing() const;
  void play_toggle();
  void stop_playback();
  // Pressed plays from the editor's clock; released pauses there.
  void set_playing(bool on);
  // The song's playback rate (speed and pitch together).
  void set_song_speed(double rate);
  // The song's length, or without a song the chart's last time.
  double song_length() const;
  // Which timelines are drawn and take touches; the shown ones share the room.
  void show_timelines(bool notes, bool events);
  bool notes_shown() const { return show_notes_; }
  bool events_shown() const { return show_events_; }
  void save_nvo();
  void reset_editor();
  void exit_editor();
  void undo();
  void redo();
  // Removes the selected notes ("移除按键") and events ("移除事件").
  void delete_selection();
  // Moves the clock by whole grid steps (positive: later).
  void step_clock(int steps);
  void change_edit_line(int line);
  void change_edit_event_layer(int layer);
  // Sizes the preview for a width-to-height ratio.
  void view_size_changed(double value);
  // The chart-info editor moved the chart folder: reset reopens it from there.
  void chart_moved(const std::string& folder) { chart_dir_ = folder; }

  play::PlayView& preview() { return preview_; }
  EditorState& state() { return *state_; }
  NoteEventManager& road() { return *road_; }
  ClipBoardManager& clipboard() { return *clip_; }
  NoteShower& note_shower() { return *notes_; }
  EventShower& event_shower() { return *events_; }
  Workspace& workspace() { return *workspace_; }
  shell::PopUpHost& popups() { return popups_; }
  const EditorLayout& layout() const { return layout_; }
  // The panels around the timelines and the line manager (built by open()).
  PanelLeft& panel_left() { return *left_; }
  PanelBottom& panel_bottom() { return *bottom_; }
  PanelRight& panel_right() { return *right_; }
  LineManagerView& line_manager() { return *line_manager_; }
  WaveformView& waveform() { return waveform_; }
  MetronomePlayer& metronome() { return metronome_; }
  shell::TempoFinderPanel& tempo_finder() { return tempo_finder_; }
  // A tempo the charter took from 检测BPM: the first tempo becomes `bpm`, and with a first beat
  // (song seconds, not below 0) the offset puts beat 0 on it.
  void take_found_tempo(double bpm, double first_beat);
  // Seconds from chart time to song time.
  double song_offset() const;
  bool opened_workspace() const { return workspace_ && workspace_->opened(); }
  // A tool drawn over the editor while it is open (the value picker, the path recorder): the
  // timelines and panels step aside, and keys do nothing.
  std::function<void()> tool_overlay;
  bool tool_open = false;

  // A side panel's grip was pressed: the panel follows the pointer from where the press was until
  // the release, its offset kept within lo..hi. Moved from this screen's own pointer events, as
  // the timelines are, since they follow the finger also while the widgets hold the pointer.
  void hold_panel(shell::MoveButton& handle, shell::MoveButton::Vec lo, shell::MoveButton::Vec hi);
  bool panel_held() const { return held_panel_ != nullptr; }

  // Lays the screen out for a window size (also sizes the timelines).
  void lay_out(int width, int height);
  // Both timelines' draw data for this frame (grid and items), without drawing.
  void build_timelines();

 private:
  struct StripDraw {
    std::vector<GridLine> grid;
    std::vector<TimelineItem> items, ghosts;
  };
  void draw_timeline(const Shower& s, const play::Rect& r, const StripDraw& d, bool notes);
  void draw_time_skip();
  void ask(const std::string& body, std::function<void()> yes);
  Shower* shower_at(double x, double y, play::Rect* rect);
  void route_pointer(const platform::PointerEvent& e);
  double chart_end() const;
  void move_held_panel(double x, double y);
  // The song aids each frame (song_aids.cpp).
  void song_aids_frame();

  std::string chart_dir_;
  play::PlayView preview_;
  std::unique_ptr<EditorState> state_;
  std::unique_ptr<NoteEventManager> road_;
  std::unique_ptr<ClipBoardManager> clip_;
  std::unique_ptr<NoteShower> notes_;
  std::unique_ptr<EventShower> events_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<PanelLeft> left_;
  std::unique_ptr<PanelBottom> bottom_;
  std::unique_ptr<PanelRight> right_;
  std::unique_ptr<LineManagerView> line_manager_;
  shell::PopUpHost popups_;
  EditorLayout layout_;
  WaveformView waveform_;
  MetronomePlayer metronome_;
  shell::TempoFinderPanel tempo_finder_;
  StripDraw note_draw_, event_draw_;
  double preview_value_ = 1.78;
  double chart_end_ = 0;
  double dt_ = 0;
  int frames_ = 0;
  bool opened_ = false;
  // The timeline a press started on, until its release; the TimeSkip strip likewise.
  Shower* active_ = nullptr;
  play::Rect active_rect_;
  bool skip_held_ = false;
  double mouse_x_ = -1, mouse_y_ = -1;
  // The held panel grip, the panel's offset and the pointer at the press, and the offset's bounds.
  shell::MoveButton* held_panel_ = nullptr;
  shell::MoveButton::Vec held_from_, held_lo_, held_hi_;
  double press_x_ = 0, press_y_ = 0;
  double bar_height_ = 0;
  bool show_notes_ = true, show_events_ = true;
};

}  // namespace editor
