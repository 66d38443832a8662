/*
 * Checks that unsaved edits can be kept as a recovery copy and turned back into a chart.
 * save_chart makes the saved file, snapshot_of describes the live scene against it, and a
 * RecoveryWriter, told by rebase which file the line numbers refer to, writes the copy on its own
 * thread. That is why wait_idle comes before a test looks at the disk. list_recovery then reports
 * the copy with its problem, if it has one, and rebuild_recovery or apply_recovery puts the chart
 * together again.
 */
#include "core/recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/versions.h"
#include "model_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct RecoveryTest : fixture::ModelTest {
  fs::path dir;
  core::PlayScene scene;
  void SetUp() override {
    fixture::ModelTest::SetUp();
    dir = fs::temp_directory_path() /
          ("orvalith_recovery_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    fixture::ModelTest::TearDown();
  }
  std::string folder() const { return dir.string() + "/"; }
  // A saved chart of `lines` lines with `notes` notes each, loaded into `scene`.
  void save_chart(int lines, int notes) {
    json list = json::array();
    for (int i = 0; i < lines; ++i) {
      json l = fixture::line();
      l["name"] = "line" + std::to_string(i);
      l["parent"] = i == 0 ? -1 : 0;
      for (int k = 0; k < notes; ++k) l["notes"].push_back(fixture::note(1 + k % 4, k, k));
      list.push_back(l);
    }
    ASSERT_TRUE(scene.load_chart(fixture::chart(list)));
    scene.info = {{"chart", "chart.json"},   {"name", "r"},   {"song", "s.ogg"},
                  {"illustration", "i.png"}, {"level", "SP"}, {"offset", 0}};
    ASSERT_TRUE(core::save_nvo(scene, folder(), core::editor_data_template()));
  }
  // Line `changed` kept whole, the rest named by their number in the saved chart.
  core::RecoverySnapshot snapshot_of(int changed) {
    core::RecoverySnapshot s;
    s.folder = folder();
    s.chart = "chart.json";
    s.info = scene.info;
    s.editor = core::editor_data_template();
    for (const auto& p : Game.bpm_list)
      s.bpm_list.push_back({{p.time.whole, p.time.num, p.time.den}, p.bpm});
    for (std::size_t i = 0; i < scene.lines_list.size(); ++i) {
      core::RecoveryLine l;
      // The text is made now, from the live line, so edits must come before the snapshot. A line
      // kept by number is the one in the saved file, and its live edits are not carried along.
      if (static_cast<int>(i) == changed)
        l.record = std::make_shared<const std::string>(core::write_line_text(*scene.lines_list[i]));
      else
        l.base = static_cast<int>(i);
      s.lines.push_back(std::move(l));
    }
    s.changed = 1;
    return s;
  }
};

TEST_F(RecoveryTest, RebuildsTheEditedChartFromTheSavedOneAndRefusesAStaleBase) {
  save_chart(4, 3);
  scene.lines_list[2]->line_name = "edited";
  Game.bpm_list = {{{0, 0, 1}, 90.0}};
  core::RecoveryWriter w;
  w.rebase(folder(), "chart.json");
  auto s = snapshot_of(2);
  s.lines[3].head.fields = core::RecoveryHead::parent;  // a head change on a line kept by number
  s.lines[3].head.parent_value = 2;
  scene.lines_list[3]->father = 2;
  w.write(std::move(s));
  w.wait_idle();
  ASSERT_EQ(w.last_error(), "");
  const std::string expected = core::write_chart_text(scene);

  core::RecoveredChart r;
  auto res = core::rebuild_recovery(folder(), core::kRecoveryFile, r);
  ASSERT_TRUE(res) << res.error;
  EXPECT_EQ(r.chart_text, expected);
  EXPECT_EQ(r.chart, "chart.json");
  auto list = core::list_recovery(folder());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].problem, "");
  EXPECT_EQ(list[0].changed, 1);

  // The saved file changed behind the copy: it is offered with the reason, never applied.
  base::write_file_atomic(folder() + "chart.json", core::write_chart_text(scene) + " ");
  // The file now holds the edited chart plus one space, so it matches neither the base nor the
  // rebuilt text.
  list = core::list_recovery(folder());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NE(list[0].problem.find("对不上"), std::string::npos) << list[0].problem;
  auto before = base::read_file(folder() + "chart.json");
  EXPECT_FALSE(core::apply_recovery(folder(), core::kRecoveryFile));
  EXPECT_EQ(base::read_file(folder() + "chart.json"), before);
}

// A line's record is taken from a copy made at once and written out later on the writer's
// thread: it must hold every value a save writes, as the line stood when the copy was made.
TEST_F(RecoveryTest, ALineRecordIsTheLineAsItStoodWhenCopied) {
  json layer = {{"position_x", {fixture::ev(0, 1, 5, 9, 7), fixture::ev(2, 3, 1, 2)}},
                {"alpha", {fixture::ev(0, 4, 0.25, 1.0, 3)}}};
  // One event has a list of four numbers as its easing_value and another a text, so both shapes of
  // the value must come through the copy.
  layer["position_x"][1]["easing_mode"] = 1;
  layer["position_x"][1]["easing_value"] = {0.1, -0.5, 0.9, 1.5};
  layer["alpha"][0]["easing_mode"] = 2;
  layer["alpha"][0]["easing_value"] = "x*x";
  layer["alpha"][0]["link_group"] = 3;
  json extended = {{"color", {fixture::ev(0, 1, {10, 20, 30}, {200, 100, 0})}},
                   {"text", {fixture::ev(0, 2, "前", "后 \"q\"")}},
                   {"scale_x", {fixture::ev(1, 2, 0.5, 2.0)}}};
  json hold = fixture::note(2, 1, 2.5, false, 1.5);
  hold["alpha"] = 0.5;
  hold["fake"] = true;
  hold["position_x"] = -123.4567;
  hold["size"] = 1.25;
  hold["visible_time"] = 3.0;
  hold["offset_y"] = 12.0;
  json rec = fixture::line(layer, {{"name", "名字"},
                                   {"group", "G"},
                                   {"texture", "t.png"},
                                   {"parent", 0},
                                   {"order", 4},
                                   {"cover", true},
                                   {"ui_link", "combo"},
                                   {"extended_events", extended},
                                   {"notes", {fixture::note(1, 1, 1), hold}}});
  ASSERT_TRUE(scene.load_chart(fixture::chart({fixture::line(), rec})));
  core::JudgeLine& l = *scene.lines_list[1];
  const std::string before = core::write_line_text(l);

  const std::uint64_t revision = core::model_revision;
  core::LineRecord record(l);
  EXPECT_EQ(core::model_revision, revision) << "copying a line is not an edit";
  // These edits reach the line, a note and an event inside a channel. A record that shared its
  // notes or events with the line would pick up 3.0 or 0.0 here.
  l.line_name = "later";
  l.notes[1]->size = 3.0;
  l.layer(0)->channel(core::Channel::alpha)->list[0]->end_value = 0.0;
  std::string text;
  std::thread([&] { text = record.text(); }).join();
  EXPECT_EQ(text, before);
}

TEST_F(RecoveryTest, ApplyKeepsTheSavedFilesAsAVersionAndDiscardKeepsTheCopyAside) {
  save_chart(3, 2);
  const std::string saved = *base::read_file(folder() + "chart.json");
  core::RecoveryWriter w;
  w.rebase(folder(), "chart.json");
  scene.lines_list[1]->notes[0]->position_x = 250;
  w.write(snapshot_of(1));
  w.wait_idle();
  const std::string edited = core::write_chart_text(scene);

  // Discarding moves the copy aside: nothing is pending any more, but it is still listed under
  // kDiscardedFile and can be applied from there.
  ASSERT_TRUE(core::discard_recovery(folder()));
  EXPECT_FALSE(core::has_pending_recovery(folder()));
  auto list = core::list_recovery(folder());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].which, core::kDiscardedFile);

  auto res = core::apply_recovery(folder(), core::kDiscardedFile);
  ASSERT_TRUE(res) << res.error;
  EXPECT_EQ(*base::read_file(folder() + "chart.json"), edited);
  // Applying put the edited text, with position_x 250, into chart.json. The bytes it replaced must
  // be found in the version's folder.
  auto versions = core::list_versions(folder());
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(*base::read_file(core::versions_dir(folder()) + versions[0].id + "/chart.json"), saved);
  EXPECT_TRUE(core::list_recovery(folder()).empty());
}

TEST_F(RecoveryTest, ABrokenCopyIsOfferedWithItsReason) {
  save_chart(1, 1);
  fs::create_directories(core::keep_dir(folder()));
  // In turn: an empty file, JSON cut short, a list instead of a map, format 2, and a chart name
  // that leads out of the folder. Each has to stay listed with a reason instead of vanishing.
  for (const char* text : {"", "{\"format\":1", "[1,2]", "{\"format\":2,\"lines\":[]}",
                           "{\"chart\":\"../x\",\"info\":{},\"bpm_list\":[],\"lines\":[0]}"}) {
    base::write_file_atomic(core::keep_dir(folder()) + core::kRecoveryFile, text);
    auto list = core::list_recovery(folder());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].problem, "") << text;
    EXPECT_FALSE(core::apply_recovery(folder(), core::kRecoveryFile)) << text;
  }
}

// A writer killed at random moments, mostly in the middle of writing a copy: once it has written
// one copy, whatever is left is always a whole copy that one of its writes made.
TEST_F(RecoveryTest, AKillDuringAWriteLeavesThePreviousCopyWhole) {
  save_chart(6, 400);
  // Lines 1-5 whole (a large copy, so kills land inside writes); line 0 and the tempo change
  // with every write.
  std::vector<std::shared_ptr<const std::string>> records;
  for (const auto& l : scene.lines_list)
    records.push_back(std::make_shared<const std::string>(core::write_line_text(*l)));
  std::mt19937 rng(12345);
  int whole = 0, mid_write = 0;
  for (int round = 0; round < 100; ++round) {
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fd[0]);
      // Made after the fork, because a child has only the thread that called fork and a writer
      // thread started earlier would not exist here. The scene and Game are the child's own
      // copies, so the parent's stay as saved.
      core::RecoveryWriter w;
      w.rebase(folder(), "chart.json");
      for (int k = 1;; ++k) {
        scene.lines_list[0]->line_name = "w" + std::to_string(k);
        Game.bpm_list = {{{0, 0, 1}, 60.0 + k}};
        auto s = snapshot_of(0);
        for (std::size_t i = 1; i < s.lines.size(); ++i) {
          s.lines[i].base = -1;
          s.lines[i].record = records[i];
        }
        w.write(std::move(s));
        w.wait_idle();
        // One byte per finished copy, sent after wait_idle, so the parent does not count a write
        // still going on.
        if (write(pipe_fd[1], "w", 1) != 1) _exit(2);
      }
    }
    // With its own write end open, the parent would wait forever in read if the child died. Once
    // it is closed, read returns 0 and the test fails.
    close(pipe_fd[1]);
    // The first copy, then the time one write takes here (ASan builds are slower).
    char c;
    ASSERT_EQ(read(pipe_fd[0], &c, 1), 1);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(read(pipe_fd[0], &c, 1), 1);
    auto period = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - t0) /
                  3;
    // A delay between zero and two periods, for example 0 to 8000 µs when a write takes 4000, lets
    // the kill land at any stage of a write or between two.
    usleep(
        static_cast<useconds_t>(std::uniform_int_distribution<long>(0, 2 * period.count())(rng)));
    kill(child, SIGKILL);
    // Besides reaping the child, this makes sure it is gone before the folder is looked at.
    waitpid(child, nullptr, 0);
    close(pipe_fd[0]);
    // A temporary left behind: this kill landed inside a write.
    mid_write += base::remove_leftovers(core::keep_dir(folder())) > 0;
    auto list = core::list_recovery(folder());
    ASSERT_EQ(list.size(), 1u) << "round " << round;
    ASSERT_EQ(list[0].problem, "") << "round " << round;
    core::RecoveredChart r;
    ASSERT_TRUE(core::rebuild_recovery(folder(), core::kRecoveryFile, r));
    json chart = json::parse(r.chart_text);
    std::string name = chart["lines_list"][0]["name"];
    // The copy from write 7 has the name w7 and the tempo 67, so a mix of two writes would break
    // the pair.
    EXPECT_EQ(chart["bpm_list"][0][1].get<double>(), 60.0 + std::stoi(name.substr(1)));
    ++whole;
    // Removed so that the next round cannot pass on this round's copy.
    fs::remove(core::keep_dir(folder()) + core::kRecoveryFile);
  }
  EXPECT_EQ(whole, 100);
  // If the kills all fell between writes, the rounds would show nothing about interrupted ones, so
  // at least 5 of the 100 must leave a temporary behind.
  EXPECT_GE(mid_write, 5) << "the kills must hit writes in progress";
}

}  // namespace
