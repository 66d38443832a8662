// A headless editor killed with SIGKILL in the middle of its work, then the chart reopened from
// the library: the restore pop-up appears, and the restored chart plays exactly like the chart
// the editor held when it was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../app/run_command.h"
#include "../shell/temp_dir.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/versions.h"
#include "editor/editor_screen.h"
#include "platform/headless.h"
#include "play/play_view.h"
#include "play/skin.h"
#include "shell/popup.h"
#include "shell/services.h"
#include "shell/shell_screen.h"
#include "shell/ui.h"

namespace fs = std::filesystem;

namespace {

// The app at the library over `data`, as the editor's GUI tests run it.
struct Session {
  platform::App app;
  platform::HeadlessDriver drive{app};
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();

  explicit Session(const TempDir& dir) {
    std::vector<std::string> args{"--data-dir", dir.str() + "data", "--storage-root",
                                  dir.str() + "root"};
    Path.configure(args);
    Option.reset();
    Option.set_file_path(Path.options_file());
    DebugLayer.reset();
    Game.reset();
    ::UndoRedoManager.clear();
    fs::create_directories(dir.path / "root");
    platform::AppConfig config;
    config.headless = true;
    config.width = 1280;
    config.height = 720;
    std::string error;
    if (!app.open(config, &error)) ADD_FAILURE() << error;
    auto c = clock;
    play::set_default_audio([c] {
      play::PlayAudio a;
      a.clock = c;
      return a;
    });
    shell::install_message_overlay(app);
    editor::set_exit_screen(
        [] { return std::make_unique<shell::ShellScreen>(shell::ShellScreen::Start::Return); });
    app.set_screen(std::make_unique<shell::ShellScreen>(true));
    editor::wire_edit_chart(app);
    drive.frames(2);
  }
  ~Session() {
    app.set_screen(nullptr);
    play::set_default_audio(nullptr);
    editor::set_exit_screen(nullptr);
    shell::services() = shell::Services{};
    ::UndoRedoManager.clear();
    Skins.reset();
    Game.reset();
  }
  bool tap(const std::string& label) {
    const auto& r = shell::ui::rects(label);
    if (r.empty()) return false;
    drive.tap(r[0].cx(), r[0].cy());
    drive.flush();
    drive.frames(1);
    return true;
  }
  editor::EditorScreen* editor() { return dynamic_cast<editor::EditorScreen*>(app.screen()); }
  shell::ShellScreen* library() { return dynamic_cast<shell::ShellScreen*>(app.screen()); }
  // A tap at strip point (x, t) of a timeline.
  void tap_at(const play::Rect& r, const editor::Shower& sh, double x, double t) {
    const double u = editor()->layout().strip_scale;
    drive.tap(float(r.x + x * u), float(r.y + sh.y_of(t) * u));
    drive.flush();
    drive.frames(1);
  }
};

// The child: opens the demo chart from the library, adds a note and an event by taps, lets the
// copy be written, keeps what it holds as a chart folder for the parent to compare, and runs on.
[[noreturn]] void edit_until_killed(const TempDir& dir, const fs::path& expect,
                                    const fs::path& ready) {
  Session s(dir);
  if (!s.tap("编辑")) _exit(3);
  s.drive.frames(3);
  editor::EditorScreen* ed = s.editor();
  if (!ed || !ed->opened_workspace()) _exit(4);
  editor::NoteShower& ns = ed->note_shower();
  editor::EventShower& es = ed->event_shower();
  ns.beat_space = es.beat_space = 0.6;
  Game.current_time = 0.5;
  core::PlayScene& scene = ed->preview().scene();
  const std::size_t before = scene.notes_list.size();
  const auto& rotate = scene.lines_list[0]->event_layers[0]->channel(core::Channel::rotate)->list;
  const std::size_t events_before = rotate.size();
  s.tap_at(ed->layout().note_timeline, ns, ns.width / 2 + 5, 0.95);
  s.tap_at(ed->layout().event_timeline, es, es.width / 5 * 2.5, 0.95);
  s.tap_at(ed->layout().event_timeline, es, es.width / 5 * 2.5, 1.41);
  if (scene.notes_list.size() != before + 1 || rotate.size() != events_before + 1) _exit(5);
  // Frames past the copy's interval, then the worker's write.
  s.drive.frames(static_cast<int>(editor::RecoveryTracker::kInterval * 60) + 10);
  ed->workspace().recovery()->writer().wait_idle();
  fs::copy(scene.chart_folder(), expect, fs::copy_options::recursive);
  fs::remove_all(expect / core::kKeepFolder);
  if (!core::save_nvo(scene, expect.string() + "/")) _exit(6);
  base::write_file_atomic(ready.string(), "ready");
  for (;;) {
    s.drive.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(RecoveryGui, AKilledEditorsEditsComeBackFromTheLibrary) {
  TempDir dir;
  const fs::path expect = dir.path / "expect", ready = dir.path / "ready";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) edit_until_killed(dir, expect, ready);
  for (int i = 0; i < 1200 && !fs::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the editor ended by itself: " << WEXITSTATUS(status);
  ASSERT_TRUE(fs::exists(ready));

  Session s(dir);
  const fs::path chart = dir.path / "data/charts/testchart";
  ASSERT_TRUE(core::has_pending_recovery(chart.string()));
  ASSERT_TRUE(s.tap("编辑"));
  s.drive.frames(40);  // the pop-up's opening
  shell::ShellScreen* lib = s.library();
  ASSERT_NE(lib, nullptr) << "the editor must not open before the charter answers";
  shell::PopUp* tip = lib->shell().popups().top();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->title_text, "恢复未保存的修改");
  ASSERT_TRUE(s.tap("恢复"));
  s.drive.frames(40);
  ASSERT_NE(s.editor(), nullptr) << "restoring opens the editor";
  EXPECT_FALSE(core::has_pending_recovery(chart.string()));

  for (const char* at : {"1", "2.5"}) {
    auto restored = run_orvalith("state " + chart.string() + " --at " + at);
    auto wanted = run_orvalith("state " + expect.string() + " --at " + at);
    ASSERT_EQ(restored.code, 0) << restored.out;
    EXPECT_EQ(restored.out, wanted.out) << "at " << at;
  }
}

}  // namespace
