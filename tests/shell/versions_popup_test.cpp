/*
 * Runs the recovery offer against real files: the fixture saves a chart and leaves a pending copy
 * with one edit, and the tests answer the popup and compare the chart's bytes with the saved or
 * edited text. The callback counts how often the editor would open, which shows that nothing opens
 * before an answer. Discarded edits are then brought back through the versions list, and a copy
 * that no longer matches its chart is offered under another title.
 */
#include "shell/versions_popup.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/play_scene.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A saved chart of two lines with a pending copy in which line 1 was renamed.
struct Offer : ::testing::Test {
  TempDir d;
  std::string folder;
  std::string saved, edited;
  void SetUp() override {
    // Game and DebugLayer are global, so they are cleared both here and in TearDown to keep tests
    // independent.
    Game.reset();
    DebugLayer.reset();
    folder = d.str() + "charts/c/";
    core::PlayScene scene;
    nlohmann::json line = {{"name", "L"},
                           {"group", "Default"},
                           {"texture", "line.png"},
                           {"parent", -1},
                           {"order", 0},
                           {"cover", false},
                           {"ui_link", ""},
                           {"events", nlohmann::json::array()}};
    // Both entries are the same line, so the rename below is the only difference between the saved
    // and the edited chart.
    ASSERT_TRUE(scene.load_chart(
        {{"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {line, line}}}));
    scene.info = {{"chart", "c.json"},       {"name", "c"},   {"song", "s.ogg"},
                  {"illustration", "i.png"}, {"level", "SP"}, {"offset", 0}};
    fs::create_directories(folder);
    ASSERT_TRUE(core::save_nvo(scene, folder, core::editor_data_template()));
    saved = *base::read_file(folder + "c.json");
    core::RecoveryWriter w;
    // The writer is pointed at the saved chart before the rename, so the edit counts as a change
    // against that file.
    w.rebase(folder, "c.json");
    scene.lines_list[1]->line_name = "改过";
    core::RecoverySnapshot s;
    s.folder = folder;
    s.chart = "c.json";
    s.info = scene.info;
    s.editor = core::editor_data_template();
    s.bpm_list = {{{0, 0, 1}, 120.0}};
    s.lines.resize(2);
    s.lines[0].base = 0;
    s.lines[1].record =
        std::make_shared<const std::string>(core::write_line_text(*scene.lines_list[1]));
    s.changed = 1;
    w.write(std::move(s));
    // The copy has to be complete on disk before a test asks for it.
    w.wait_idle();
    // Taken after the rename: the exact text a restore must produce.
    edited = core::write_chart_text(scene);
  }
  void TearDown() override {
    Game.reset();
    DebugLayer.reset();
  }
  std::string chart() { return *base::read_file(folder + "c.json"); }
};

TEST_F(Offer, RestoreWritesTheEditsAndOpensTheEditor) {
  shell::PopUpHost host;
  int opened = 0;
  ASSERT_TRUE(shell::offer_recovery(host, folder, [&] { ++opened; }));
  host.advance(1);  // past the opening animation
  ASSERT_NE(host.top(), nullptr);
  EXPECT_EQ(host.top()->title_text, "恢复未保存的修改");
  EXPECT_EQ(opened, 0) << "nothing opens before the answer";
  host.top()->press_ok();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(chart(), edited);
  EXPECT_FALSE(core::has_pending_recovery(folder));
  // Restoring overwrites the chart, so its previous state is first stored as a version.
  ASSERT_EQ(core::list_versions(folder).size(), 1u) << "the saved files were kept first";
  // Nothing left to offer: the next opening goes straight in.
  EXPECT_FALSE(shell::offer_recovery(host, folder, [&] { ++opened; }));
}

TEST_F(Offer, DiscardOpensWithoutTheEditsAndTheVersionsListStillHasThem) {
  shell::PopUpHost host;
  int opened = 0;
  ASSERT_TRUE(shell::offer_recovery(host, folder, [&] { ++opened; }));
  host.advance(1);  // past the opening animation
  EXPECT_EQ(host.top()->cancel_text, "丢弃");
  // Here cancel is the discard answer: it still opens the editor, on the chart as saved.
  host.top()->press_cancel();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(chart(), saved);
  EXPECT_FALSE(core::has_pending_recovery(folder));

  shell::VersionsPopUp list;
  list.load(folder);
  ASSERT_EQ(list.rows().size(), 1u);
  EXPECT_EQ(list.rows()[0].id, "discarded");
  EXPECT_EQ(list.rows()[0].problem, "");
  // Restoring swaps: the edits go into the chart and the chart they replace takes their place in
  // the list, so the count stays 1 and a second restore undoes the first.
  ASSERT_TRUE(list.restore(0));
  EXPECT_EQ(chart(), edited);
  // The list now holds the version the restore kept, and it goes back the same way.
  ASSERT_EQ(list.rows().size(), 1u);
  ASSERT_TRUE(list.restore(0));
  EXPECT_EQ(chart(), saved);
}

TEST_F(Offer, ACopyThatDoesNotRebuildIsShownAndNeverApplied) {
  // One extra newline leaves the JSON equal but the bytes different, which is enough for the copy
  // to be refused.
  base::write_file_atomic(folder + "c.json", saved + "\n");  // the saved chart changed behind it
  shell::PopUpHost host;
  int opened = 0;
  ASSERT_TRUE(shell::offer_recovery(host, folder, [&] { ++opened; }));
  host.advance(1);  // past the opening animation
  EXPECT_EQ(host.top()->title_text, "恢复副本读不出来");
  // In this popup cancel means not now: the editor stays closed and the copy stays pending. OK
  // opens the chart as it is and sets the copy aside.
  host.top()->press_cancel();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(core::has_pending_recovery(folder)) << "cancel leaves everything";
  ASSERT_TRUE(shell::offer_recovery(host, folder, [&] { ++opened; }));
  host.advance(1);  // past the opening animation
  host.top()->press_ok();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(chart(), saved + "\n");
  EXPECT_FALSE(core::has_pending_recovery(folder));
  // The copy is no longer pending, yet listing with false still finds it.
  EXPECT_EQ(core::list_recovery(folder, false).size(), 1u) << "kept aside, not deleted";
}

}  // namespace
