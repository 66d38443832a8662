#include "editor/model/recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/versions.h"
#include "editor/model/info_editor.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/workspace.h"
#include "editor_fixture.h"

namespace fs = std::filesystem;

namespace {

// The demo chart (five lines) in a temporary folder, open in an editor workspace.
struct RecoveryEditTest : ::testing::Test {
  void SetUp() override {
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
    root = fs::temp_directory_path() /
           ("orvalith_rec_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(root);
    dir = root / "charts" / "testchart";
    fs::create_directories(dir.parent_path());
    Path.file_path = root.string() + "/";
    fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir,
             fs::copy_options::recursive);
    Path.current_chart = dir.string();
    scene = std::make_unique<core::PlayScene>();
    scene->song = &clock;
    ASSERT_TRUE(scene->open());
    state = std::make_unique<editor::EditorState>(*scene);
    road = std::make_unique<editor::NoteEventManager>(*state, history);
    ws = std::make_unique<editor::Workspace>(*scene, *state, history, nullptr);
    ws->open(&clock);
    tracker().writer().wait_idle();
  }
  void TearDown() override {
    ws.reset();
    road.reset();
    state.reset();
    scene.reset();
    fs::remove_all(root);
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
  }
  editor::RecoveryTracker& tracker() { return *ws->recovery(); }
  core::JudgeLine& L(int i) { return *scene->lines_list[static_cast<std::size_t>(i)]; }
  void frame() { ws->advance(1.0 / 60, false); }
  // Writes a copy now and rebuilds the chart from it and the saved file.
  std::string rebuilt() {
    tracker().writer().wait_idle();  // a save's rebase first
    EXPECT_TRUE(tracker().write_now());
    tracker().writer().wait_idle();
    EXPECT_EQ(tracker().writer().last_error(), "");
    core::RecoveredChart r;
    auto res = core::rebuild_recovery(dir.string(), core::kRecoveryFile, r);
    EXPECT_TRUE(res) << res.error;
    return r.chart_text;
  }
  void edit_line(int i) {
    state->editing_line = i;
    frame();
  }

  fs::path root, dir;
  core::ScriptedClock clock;
  std::unique_ptr<core::PlayScene> scene;
  std::unique_ptr<editor::EditorState> state;
  editor::UndoRedoManager history;
  std::unique_ptr<editor::NoteEventManager> road;
  std::unique_ptr<editor::Workspace> ws;
};

// Each case edits the chart its own way; the copy must give back exactly what a save would.
TEST_F(RecoveryEditTest, TheCopyRebuildsEveryKindOfEdit) {
  struct Case {
    const char* what;
    std::function<void(RecoveryEditTest&)> edit;
  };
  const std::vector<Case> cases = {
      {"a note added on the edited line",
       [](RecoveryEditTest& t) {
         t.edit_line(1);
         t.road->add_note(efix::make_note(1, 3.5, 3.5, 120), t.L(1));
         t.frame();
       }},
      {"a note field written directly",
       [](RecoveryEditTest& t) {
         t.edit_line(0);
         t.L(0).notes[3]->position_x = -333.25;
         t.scene->mark_edited();
         t.frame();
       }},
      {"undo and redo of actions made on other lines",
       [](RecoveryEditTest& t) {
         t.edit_line(2);
         t.road->add_note(efix::make_note(2, 8, 9), t.L(2));
         t.frame();
         t.edit_line(4);
         t.road->add_event(efix::make_event(core::Channel::x, 1, 2, 0, 50), *t.L(4).layer(0));
         t.frame();
         // A field change recorded as the property editors record theirs.
         t.edit_line(1);
         auto n = t.L(1).notes[0];
         t.history.create_action("x");
         t.history.add_do_property(n, &core::Note::position_x, 99.0);
         t.history.add_undo_property(n, &core::Note::position_x, n->position_x);
         t.history.add_do_method([&t] { t.scene->mark_edited(); });
         t.history.add_undo_method([&t] { t.scene->mark_edited(); });
         n->position_x = 99.0;
         t.scene->mark_edited();
         t.history.commit_action();
         t.frame();
         EXPECT_EQ(t.rebuilt(), core::write_chart_text(*t.scene));  // line 1 copied as it is now
         t.edit_line(0);
         t.history.undo();
         t.frame();
         EXPECT_EQ(t.rebuilt(), core::write_chart_text(*t.scene));
         t.history.undo();
         t.frame();
         t.history.undo();
         t.frame();
         t.history.redo();
         t.frame();
       }},
      {"head fields, a deleted line and a new tempo",
       [](RecoveryEditTest& t) {
         t.L(3).line_name = "改名";  // a line kept by its number
         t.L(1).z_order = 9;         // a line kept whole since the first case
         t.scene->delect_line(0);
         t.frame();
         ASSERT_TRUE(t.scene->set_bpm_list({{{0, 0, 1}, 150.0}, {{8, 0, 1}, 75.0}}));
         t.frame();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit(*this);
    EXPECT_EQ(rebuilt(), core::write_chart_text(*scene));
  }
  // Lines never touched are named by their number, not copied.
  auto s = tracker().snapshot();
  int by_number = 0;
  for (const auto& l : s.lines) by_number += l.base >= 0;
  EXPECT_GT(by_number, 0);
}

TEST_F(RecoveryEditTest, CopiesFollowEditsEveryFewSecondsAndASaveClearsThem) {
  EXPECT_FALSE(core::has_pending_recovery(dir.string())) << "nothing to recover before an edit";
  for (int i = 0; i < 600; ++i) frame();
  tracker().writer().wait_idle();
  EXPECT_FALSE(core::has_pending_recovery(dir.string()));

  road->add_note(efix::make_note(1, 2, 2), L(0));
  for (int i = 0; i < editor::RecoveryTracker::kInterval * 60 + 2; ++i) frame();
  tracker().writer().wait_idle();
  EXPECT_TRUE(core::has_pending_recovery(dir.string()));

  ASSERT_TRUE(ws->save_nvo());
  tracker().writer().wait_idle();
  EXPECT_TRUE(core::list_recovery(dir.string()).empty());
  EXPECT_EQ(core::list_versions(dir.string()).size(), 1u) << "the save kept the old files";

  // After the save the copy builds on the new file.
  road->add_note(efix::make_note(1, 5, 5), L(1));
  EXPECT_EQ(rebuilt(), core::write_chart_text(*scene));
}

TEST_F(RecoveryEditTest, OpeningPutsAnOfferedCopyAsideInsteadOfOverwritingIt) {
  road->add_note(efix::make_note(1, 2, 2), L(0));
  rebuilt();
  // A second visit (a reset): the copy of the first goes aside, kept until the next save.
  ws.reset();
  ws = std::make_unique<editor::Workspace>(*scene, *state, history, nullptr);
  ws->open(&clock);
  tracker().writer().wait_idle();
  auto list = core::list_recovery(dir.string(), false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].which, core::kDiscardedFile);
}

}  // namespace

TEST_F(RecoveryEditTest, AnIdChangeCarriesTheCopyAndTheVersionsWithTheFolder) {
  road->add_note(efix::make_note(1, 2, 2), L(0));
  ASSERT_TRUE(ws->save_nvo());
  road->add_note(efix::make_note(1, 3, 3), L(0));
  rebuilt();
  editor::InfoEditor info(*scene);
  info.load_data();
  info.field("id")->text = "moved";
  ASSERT_TRUE(info.apply());
  const std::string moved = (root / "charts" / "moved").string();
  ASSERT_EQ(Path.current_chart, moved);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(core::list_versions(moved).size(), 1u);
  EXPECT_TRUE(core::has_pending_recovery(moved));
  // Later copies go to the new place and still build on the saved file there.
  road->add_note(efix::make_note(1, 4, 4), L(1));
  dir = moved;
  EXPECT_EQ(rebuilt(), core::write_chart_text(*scene));
  EXPECT_FALSE(fs::exists(root / "charts" / "testchart")) << "the old folder never comes back";
}

// An editor killed at random moments while edits go on: what reopening offers always rebuilds
// and loads.
TEST_F(RecoveryEditTest, KillsDuringEditsNeverLeaveABrokenCopy) {
  std::mt19937 rng(99);
  int offered = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A fresh editor of its own: the parent's writer thread does not exist here.
      core::PlayScene sc;
      sc.song = &clock;
      if (!sc.open()) _exit(3);
      editor::EditorState st(sc);
      editor::UndoRedoManager h;
      editor::NoteEventManager rd(st, h);
      editor::Workspace w(sc, st, h, nullptr);
      w.open(&clock);
      for (int k = 0;; ++k) {
        st.editing_line = k % 5;
        if (k % 7 == 3)
          h.undo();
        else
          rd.add_note(efix::make_note(1 + k % 4, 1 + k % 50, 1 + k % 50), *sc.lines_list[k % 5]);
        for (int f = 0; f < 10; ++f) w.advance(1.0 / 60, false);
        usleep(1000);
      }
    }
    usleep(std::uniform_int_distribution<int>(100000, 900000)(rng));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (const auto& c : core::list_recovery(dir.string())) {
      EXPECT_EQ(c.problem, "") << "round " << round << " " << c.which;
      ++offered;
    }
  }
  EXPECT_GT(offered, 4);
}
