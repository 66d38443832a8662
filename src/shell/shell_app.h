#pragma once
// The app shell: the start-up screen, the library with its pages, the sub-screens, pop-ups, the
// file chooser and the message overlay, drawn with ImGui inside the frame loop's frame.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/audio_page.h"
#include "shell/custom_scene.h"
#include "shell/file_chooser.h"
#include "shell/library.h"
#include "shell/message_overlay.h"
#include "shell/new_chart.h"
#include "shell/popup.h"
#include "shell/services.h"
#include "shell/skin_page.h"
#include "shell/startup.h"
#include "shell/tempo_finder_panel.h"
#include "shell/tutorials.h"
#include "shell/widgets.h"

namespace shell {

class ShellApp;
class VideoExportPopUp;

// A path field with a chooser button.
struct SelectFileButton {
  std::string default_text = "Select File";
  std::string path;
  std::string text;  // the field; users read this, so a typed path counts as a chosen one
  bool select_folder = false;
  std::function<void(const std::string&)> selected;
  std::function<void(const std::string&)> text_changed;
  // Draws the row; the button opens the shell's chooser.
  void draw(ShellApp& app, const char* id, float width);
  // The chooser's answer: the first path, or nothing for an empty answer.
  void answer(const std::vector<std::string>& paths);
};

class ExportPopUp : public PopUp {
 public:
  explicit ExportPopUp(ShellApp* app);
  SelectFileButton path;
  int format = 0;  // 0 .nvo, 1 .pez
  std::string chart_folder;
  void ok() override;
  void draw_body(float width) override;

 private:
  ShellApp* app_;
};

class InputPopUp : public PopUp {
 public:
  explicit InputPopUp(ShellApp* app) : PopUp("input"), app_(app) {}
  std::string input_text = "File Path";
  SelectFileButton path;
  void draw_body(float width) override;

 private:
  ShellApp* app_;
};

struct ChartBar {
  ChartEntry entry;
  Texture picture;
  double fade = 0;  // seconds since the picture arrived
};

class LibraryScreen {
 public:
  enum Page { kCharts = 0, kNewChart = 1, kSettings = 2, kSkins = 3, kAbout = 4, kPageCount = 5 };

  explicit LibraryScreen(ShellApp* app);
  ~LibraryScreen();
  // Builds the list anew; the worker of the last build is joined.
  void build();
  // The repair hint, three times: once per visit, not on every rebuild.
  void show_repair_hint();
  void leave();  // waits for the illustration worker
  void gui(double dt);

  PageStrip pages{kPageCount};
  const std::vector<ChartBar>& bars() const { return *bars_; }
  bool worker_done() const { return *worker_done_; }

  // Actions of a bar (also used by tests).
  void play(std::size_t i);
  void ask_delete(std::size_t i);
  void copy(std::size_t i);
  void open_export(std::size_t i);
  // 编辑 (asks about unsaved edits first) and 更多 → 历史版本.
  void edit(std::size_t i);
  void open_versions(std::size_t i);
  void import();
  void repair();
  bool repairing() const { return repairing_; }
  void press_page(int page);
  ExportPopUp& export_popup() { return export_popup_; }
  void open_video_export(std::size_t i);
  VideoExportPopUp& video_popup() { return *video_popup_; }
  float list_scroll() const { return list_scroll_; }  // of the chart list, as last drawn

  // The new-chart form.
  NewChartForm form;
  SelectFileButton song_button, picture_button;
  void song_changed(const std::string& text);
  void bg_changed(const std::string& text);
  void create();
  bool song_loaded() const { return song_loaded_; }
  bool picture_loaded() const { return static_cast<bool>(picture_preview_); }

  // The settings page: one sort at a time.
  int options_sort = 0;
  void load_list(int sort) { options_sort = sort; }

  SkinPage skins;
  // 检测BPM and tap tempo on the new-chart page; the settings page's audio section.
  TempoFinderPanel tempo_finder;
  AudioPage audio;

 private:
  void draw_page(int page, float x, float alpha, const ImVec2& origin, const ImVec2& size);
  void draw_charts();
  void draw_new_chart();
  void draw_tempo_finder(float width);
  void draw_settings();
  void draw_about();
  void start_worker();
  std::string folder_of(std::size_t i) const;

  ShellApp* app_;
  std::shared_ptr<std::vector<ChartBar>> bars_;
  std::jthread worker_;
  std::shared_ptr<bool> worker_done_ = std::make_shared<bool>(true);
  ExportPopUp export_popup_;
  std::unique_ptr<VideoExportPopUp> video_popup_;
  bool song_loaded_ = false;
  bool song_paused_ = false;
  bool slider_dragging_ = false;
  float slider_ = 0;
  Texture picture_preview_;
  std::vector<ToolTip> tips_;
  std::vector<std::string> repair_queue_;
  bool repairing_ = false;
  float list_scroll_ = 0;
};

class TutorialScene : public CustomScene {
 public:
  explicit TutorialScene(ShellApp* app) : app_(app) {}
  void load_list();
  void load_section(const std::string& name);
  void gui(double dt);
  const std::vector<std::string>& sections() const { return sections_; }
  const std::vector<TutorialItem>& items() const { return items_; }
  const std::string& shown() const { return shown_; }

 private:
  ShellApp* app_;
  std::vector<std::string> sections_;
  std::vector<TutorialItem> items_;
  std::string shown_;
};

class CreditsScene : public CustomScene {
 public:
  void gui(double dt);
  CreditsSelection selection;
};

class ShellApp {
 public:
  ShellApp();
  ~ShellApp();

  enum class Screen { Startup, Library };

  // Runs the start-up sequence with the given hooks (the app wires the real services).
  void start(Startup::Hooks hooks);
  // Shows the library (built anew).
  void open_library();
  // One frame of the shell inside an ImGui frame.
  void frame(double dt);
  // An input event that no control took (start-up's continue rule).
  void unconsumed_input();
  // Esc / back: closes the chooser, then the top pop-up, then a sub-screen.
  bool escape();
  // True while input must not reach the screen (pop-up animations).
  bool input_blocked() const { return popups_.blocking(); }

  Screen screen() const { return screen_; }
  PopUpHost& popups() { return popups_; }
  FileChooser& chooser() { return chooser_; }
  MessageOverlay& overlay() { return message_overlay(); }
  LibraryScreen& library() { return *library_; }
  TutorialScene& tutorials() { return tutorials_; }
  CreditsScene& credits() { return credits_; }
  Startup* startup() { return startup_.get(); }

  // Runs calls handed over from worker threads when no frame loop queue is wired.
  void post(std::function<void()> call);
  void run_posted();

  // The chooser as the common widgets use it: starts in the storage root.
  void choose(FileChooser::Mode mode, const std::string& title,
              std::function<void(std::vector<std::string>)> answer);

 private:
  void draw_startup(double dt);
  void draw_chooser();

  Screen screen_ = Screen::Startup;
  std::unique_ptr<Startup> startup_;
  std::unique_ptr<LibraryScreen> library_;
  TutorialScene tutorials_{this};
  CreditsScene credits_;
  PopUpHost popups_;
  FileChooser chooser_;
  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  bool pending_library_ = false;
  std::string chooser_glyphs_dir_;
};

// Every display text of the shell, for the font atlas.
const char* display_texts();

}  // namespace shell
