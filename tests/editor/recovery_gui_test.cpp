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
#include "core/chart_file.h"
#include "core/recovery.h"
#include "core/versions.h"
#include "editor_gui.h"
#include "shell/popup.h"

namespace fs = std::filesystem;

namespace {

// The app at the library over the folder both runs share.
struct Session : efix::EditorApp {
  explicit Session(const TempDir& dir) : EditorApp(dir) { start_at_library(); }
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
