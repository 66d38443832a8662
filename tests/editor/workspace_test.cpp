/*
 * These tests work on a real chart folder on disk: a copy of the demo chart is opened as a scene,
 * wrapped in an editor state, and handed to the workspace under test. Time passes only when a test
 * calls advance, so auto-save periods and clock skips are exact and need no waiting. Messages the
 * workspace defers land in a queue that the test runs by hand. Settings, game state, messages and
 * paths are process-wide, so they are reset before and after a test.
 */
#include "editor/model/workspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/model/line_editor.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  auto t = core::read_file(p.string());
  return t ? *t : "";
}

// The demo chart copied into a temporary folder, opened as the editor's preview opens it.
struct WorkspaceTest : ::testing::Test {
  void SetUp() override {
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
    // Test name and process id together keep parallel runs out of one another's folder.
    dir = fs::temp_directory_path() /
          ("orvalith_ws_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir,
             fs::copy_options::recursive);
    // The opening test expects the clock at 12.5, and the save test expects the group "Mine" to
    // survive a rewrite of this file.
    std::ofstream(dir / ".editor")
        << "{\"editing\": 12.5, \"group\": \"Mine\", \"last_edit\": \"x\"}";
    Path.current_chart = dir.string();
    scene = std::make_unique<core::PlayScene>();
    scene->song = &clock;
    ASSERT_TRUE(scene->open());
    state = std::make_unique<editor::EditorState>(*scene);
    ws = std::make_unique<editor::Workspace>(
        *scene, *state, history, [this](std::function<void()> f) { queue.push_back(f); });
  }
  void TearDown() override {
    // The workspace was built on the state and the scene, and the state on the scene, so they are
    // destroyed in the reverse order.
    ws.reset();
    state.reset();
    scene.reset();
    // The failed-save test may leave the folder read-only, and then its files could not be
    // removed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
  }
  void run_posted() {
    // The queue is emptied before its functions run, so one that posts again waits for the next
    // call and does not disturb the loop.
    auto q = std::move(queue);
    queue.clear();
    for (auto& f : q) f();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto it = DebugLayer.all.rbegin(); it != DebugLayer.all.rend(); ++it)
      out.push_back(it->text);
    return out;
  }
  // Seconds of frames at 60 fps; returns how many saves ran.
  int run_for(double seconds) {
    // The count moves only in tests that hook the saved callback. Adding 0.5 rounds to whole
    // frames: 29.5 s gives 1770 of them.
    int before = saves;
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) ws->advance(1.0 / 60, false);
    return saves - before;
  }

  fs::path dir;
  core::ScriptedClock clock;
  std::unique_ptr<core::PlayScene> scene;
  std::unique_ptr<editor::EditorState> state;
  editor::UndoRedoManager history;
  std::unique_ptr<editor::Workspace> ws;
  std::vector<std::function<void()>> queue;
  int saves = 0;
};

TEST_F(WorkspaceTest, OpeningRestoresTheClockLeavesTheSongPausedAndClearsTheHistory) {
  history.create_action("x");
  history.commit_action();
  double sized = 0;
  ws->view_size_changed = [&](double v) { sized = v; };
  Option.set_value("game", "view_size", 1.5);
  clock.is_paused = false;
  ws->open(&clock);
  EXPECT_TRUE(clock.paused());
  EXPECT_DOUBLE_EQ(Game.current_time, 12.5);
  EXPECT_EQ(history.size(), 0u);
  EXPECT_DOUBLE_EQ(sized, 1.5);
  EXPECT_EQ(DebugLayer.all.front().text, editor::Workspace::opening_tip);
  EXPECT_TRUE(ws->timer.running()) << "auto-save defaults to 120 s";
  // The setting is followed while the editor is open.
  Option.set_value("game", "view_size", 2.0);
  EXPECT_DOUBLE_EQ(sized, 2.0);
}

TEST_F(WorkspaceTest, AutoSaveFollowsItsSetting) {
  ws->saved = [&](bool ok) { saves += ok; };
  Option.set_value("editor", "auto_save", 29.0);
  ws->open(&clock);
  EXPECT_FALSE(ws->timer.running());
  EXPECT_EQ(run_for(100), 0) << "29 s is off";
  Option.set_value("editor", "auto_save", 30.0);
  EXPECT_EQ(run_for(29.5), 0);
  EXPECT_EQ(run_for(1), 1);
  EXPECT_EQ(run_for(30), 1) << "and again every 30 s";
  // A change restarts the period from the moment of the change.
  EXPECT_EQ(run_for(20), 0);
  // The same value is set again on purpose. The old period stood at 80.5 s and would have saved at
  // 90 s, within the next 20 s; restarted, it saves only after 30 s, in the run of 11 s.
  Option.set_value("editor", "auto_save", 30.0);
  EXPECT_EQ(run_for(20), 0);
  EXPECT_EQ(run_for(11), 1);
  Option.set_value("editor", "auto_save", 0.0);
  EXPECT_EQ(run_for(200), 0);
}

TEST_F(WorkspaceTest, SaveWritesTheThreeFilesAndItsMessagesAfterReturning) {
  ws->open(&clock);
  DebugLayer.reset();
  Game.current_time = 33.25;
  scene->info["name"] = "改名了";
  scene->lines_list[0]->line_name = "first";
  ASSERT_TRUE(ws->save_nvo());
  EXPECT_TRUE(DebugLayer.all.empty()) << "messages wait for the deferred queue";
  run_posted();
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"正在为主人保存文件，麻烦主人稍等哦", "复制谱面模板",
                                      "正在保存文件", "文件已经保存好啦！主人可以继续做谱了哦"}));
  auto editor_file = nlohmann::json::parse(slurp(dir / ".editor"));
  EXPECT_EQ(editor_file["group"], "Mine");
  EXPECT_DOUBLE_EQ(editor_file["editing"].get<double>(), 33.25);
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "data.json"))["name"], "改名了");
  EXPECT_NE(slurp(dir / "testchart.json").find("\"first\""), std::string::npos);
  // Files are staged under names with ".saving" in them, and none may remain after a successful
  // save.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos) << e.path();
}

TEST_F(WorkspaceTest, FailedSaveKeepsTheOldFilesAndSaysWhich) {
  ws->open(&clock);
  const std::string chart_before = slurp(dir / "testchart.json");
  const std::string info_before = slurp(dir / "data.json");
  scene->lines_list[0]->line_name = "changed";
  scene->info["name"] = "changed";
  // A read-only folder; where that does not stop this user (root), a folder in the way of the
  // last file does.
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Permission bits do not stop root, so the folder is tried with a real file instead of trusting
  // the call above.
  const bool read_only = !std::ofstream(dir / "probe");
  if (!read_only) {
    fs::remove(dir / "probe");
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    // A file cannot be moved over a folder that has something in it, so the write of .editor fails
    // here even for root. The two files before it must then still hold their old text.
    fs::remove(dir / ".editor");
    fs::create_directories(dir / ".editor" / "x");
  }
  EXPECT_FALSE(ws->save_nvo());
  run_posted();
  EXPECT_EQ(slurp(dir / "testchart.json"), chart_before);
  EXPECT_EQ(slurp(dir / "data.json"), info_before);
  ASSERT_FALSE(DebugLayer.all.empty());
  // The newest message comes first, so this is the one that closes the failed save.
  const core::Message& last = DebugLayer.all.front();
  EXPECT_EQ(last.type, "error");
  EXPECT_NE(last.text.find(read_only ? "testchart.json" : ".editor"), std::string::npos)
      << last.text;
  for (const auto& m : DebugLayer.all) EXPECT_EQ(m.text.find("保存好啦"), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir)) {
    const bool staged_file =
        e.is_regular_file() && e.path().filename().string().find(".saving") != std::string::npos;
    EXPECT_FALSE(staged_file) << e.path();
  }
}

TEST_F(WorkspaceTest, TimeSkipRunsTheClockWhileTheSongStandsStill) {
  ws->open(&clock);
  Game.current_time = 0;
  ws->time_skip.hold(-40);  // above the centre at 0: stays at 0
  ws->advance(1.0 / 60, false);
  EXPECT_DOUBLE_EQ(Game.current_time, 0);
  // Two frames add 0.05 s each, which gives 0.1. Scaled by the frame time they would add less than
  // 0.002.
  ws->time_skip.hold(50);  // below: forward by 50 / 1000 s per frame, not per second
  ws->advance(1.0 / 60, false);
  ws->advance(1.0 / 60, false);
  EXPECT_DOUBLE_EQ(Game.current_time, 0.1);
  ws->advance(1.0 / 60, true);
  EXPECT_DOUBLE_EQ(Game.current_time, 0.1) << "the song drives the clock while it plays";
  ws->time_skip.release();
  EXPECT_EQ(ws->time_skip.offset, 0);
  Game.current_time = -3;  // a scroll-drag left it below 0
  ws->advance(1.0 / 60, false);
  EXPECT_DOUBLE_EQ(Game.current_time, 0);
}

// Exit and reset ask with "unsaved changes" for edits the history never records, too.
TEST_F(WorkspaceTest, EditsOutsideTheHistoryCountAsUnsaved) {
  ws->open(&clock);
  // Moving the clock and updating the model changes what the scene shows at each time, and that
  // must not be taken for a change to the chart.
  for (double t : {0.0, 5.0, 20.0}) {
    Game.current_time = t;
    scene->update_model(1.0 / 60);
    ws->advance(1.0 / 60, true);
  }
  EXPECT_FALSE(ws->unsaved_changes()) << "playing is not an edit";

  editor::LineEditor lines(*scene);
  lines.load_data(scene->lines_list[0].get());
  lines.set_line_name("改了名字");
  // A frame runs between the edit and the question, as it would in the open editor. The history is
  // not involved: the line editor was given only the scene.
  ws->advance(1.0 / 60, false);
  EXPECT_TRUE(ws->unsaved_changes());
  ASSERT_TRUE(ws->save_nvo());
  EXPECT_FALSE(ws->unsaved_changes());

  // A copy is edited and handed back through the scene, so the tempo changes by the regular path.
  // Doubling makes it differ whatever the demo chart holds, as long as it is not 0.
  core::BpmList bpm = Game.bpm_list;
  ASSERT_FALSE(bpm.empty());
  bpm[0].bpm *= 2;
  ASSERT_TRUE(scene->set_bpm_list(bpm));
  ws->advance(1.0 / 60, false);
  EXPECT_TRUE(ws->unsaved_changes()) << "a tempo change";
}

}  // namespace
