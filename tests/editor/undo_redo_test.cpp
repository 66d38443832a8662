/*
 * These tests drive one undo history whose steps are small lambdas, mostly ones that append to a
 * log, so the order and number of calls can be compared as text. An action is opened, given do and
 * undo steps, then committed; undo and redo later replay those steps. Reference-counted objects
 * show how long the history keeps what an action added or removed. The message layer is global, so
 * it is reset on both sides of a test.
 */
#include "editor/model/undo_redo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"

namespace {

struct History : ::testing::Test {
  editor::UndoRedoManager h;
  std::vector<std::string> log;
  void SetUp() override { DebugLayer.reset(); }
  void TearDown() override { DebugLayer.reset(); }
  // One action whose steps only write to the log.
  void action(const std::string& name) {
    h.create_action(name);
    h.add_do_method([this, name] { log.push_back("do " + name); });
    h.add_undo_method([this, name] { log.push_back("undo " + name); });
    h.commit_action();
  }
  // The message layer keeps its newest entry first, so it is walked backwards to give the order in
  // which the messages were sent.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto it = DebugLayer.all.rbegin(); it != DebugLayer.all.rend(); ++it)
      out.push_back(it->text);
    return out;
  }
};

// Counts live objects, so the tests see exactly when the history lets one go.
struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST_F(History, NestedActionsJoinTheOutermostAndClosingRunsNothing) {
  h.create_action("outer");
  h.add_do_method([&] { log.push_back("do 1"); });
  h.add_undo_method([&] { log.push_back("undo 1"); });
  h.create_action("inner");
  h.add_do_method([&] { log.push_back("do 2"); });
  h.add_undo_method([&] { log.push_back("undo 2"); });
  h.commit_action();
  // The inner commit only steps back one level: the action is still open, so nothing can be undone
  // yet and "undo 3" still joins "outer".
  EXPECT_TRUE(h.is_action_open());
  EXPECT_FALSE(h.has_undo());
  h.add_undo_method([&] { log.push_back("undo 3"); });
  h.commit_action();
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.get_current_action_name(), "outer");

  // Recorded order both ways, not reversed.
  h.undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo 1", "undo 2", "undo 3"}));
  log.clear();
  h.redo();
  EXPECT_EQ(log, (std::vector<std::string>{"do 1", "do 2"}));
}

TEST_F(History, MessagesNameTheActionAndNothingToDoIsSilent) {
  EXPECT_FALSE(h.undo());
  EXPECT_FALSE(h.redo());
  EXPECT_TRUE(DebugLayer.all.empty());

  h.create_action("添加按键");
  h.add_undo_method([&] { log.push_back(DebugLayer.all.front().text); });
  h.add_do_method(
      [&] { log.push_back(DebugLayer.all.empty() ? "" : DebugLayer.all.front().text); });
  h.commit_action();
  EXPECT_TRUE(h.undo());
  EXPECT_FALSE(h.undo());
  EXPECT_TRUE(h.redo());
  EXPECT_FALSE(h.redo());
  // Undo speaks before its steps run, redo after.
  EXPECT_EQ(log, (std::vector<std::string>{"撤销: 添加按键", "撤销: 添加按键"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"撤销: 添加按键", "重做: 添加按键"}));
}

TEST_F(History, NewActionDiscardsTheRedoBranchAndItsObjects) {
  action("a");
  h.create_action("b");
  {
    // The block drops the test's own pointers at its end, so from there on the history alone keeps
    // both objects alive.
    auto added = std::make_shared<Counted>();
    auto removed = std::make_shared<Counted>();
    h.add_do_reference(added);
    h.add_undo_reference(removed);
  }
  h.commit_action();
  EXPECT_EQ(Counted::alive, 2);
  action("c");
  h.undo();
  h.undo();
  EXPECT_EQ(Counted::alive, 2);  // undone, still redoable
  log.clear();
  // The history is a, b, c with c and b undone. Recording d drops those two, which frees the
  // objects of b and leaves a and d, hence a size of 2.
  action("d");
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(h.size(), 2u);
  EXPECT_FALSE(h.redo());
  h.undo();
  h.undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo d", "undo a"}));
}

TEST_F(History, ClearDestroysWhatOnlyTheHistoryHolds) {
  auto in_chart = std::make_shared<Counted>();  // added by a done action: the chart holds it
  h.create_action("add");
  h.add_do_reference(in_chart);
  h.commit_action();
  h.create_action("remove");
  h.add_undo_reference(std::make_shared<Counted>());
  h.commit_action();
  h.create_action("undone add");
  h.add_do_reference(std::make_shared<Counted>());
  h.commit_action();
  h.undo();
  // One object is held by in_chart, one by the undo side of "remove" and one by the do side of the
  // undone action. Clearing releases the last two.
  EXPECT_EQ(Counted::alive, 3);
  h.clear();
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_FALSE(h.has_undo());
  EXPECT_FALSE(h.has_redo());
  EXPECT_EQ(h.size(), 0u);
}

TEST_F(History, ValueStepsAreFixedWhenRecorded) {
  struct Box {
    int v = 0;
  };
  auto box = std::make_shared<Box>();
  int value = 5;
  h.create_action("set");
  h.add_do_property(box, &Box::v, value);
  h.add_undo_property(box, &Box::v, 1);
  h.commit_action();
  // Changed after the commit: redo must still write 5, which shows the value was copied and not
  // read through the variable.
  value = 9;
  h.undo();
  EXPECT_EQ(box->v, 1);
  h.redo();
  EXPECT_EQ(box->v, 5);
}

TEST_F(History, StepsThatRecordWhileReplayingAreKeptOut) {
  h.create_action("a");
  h.add_undo_method([&] {
    h.create_action("inside");
    h.add_do_method([&] { log.push_back("never"); });
    h.commit_action();
  });
  h.commit_action();
  action("b");
  h.undo();
  h.undo();
  // Both actions are undone and still counted. Had "inside" been recorded, it would have cut off
  // the redo branch.
  EXPECT_EQ(h.size(), 2u);
  EXPECT_TRUE(h.has_redo());
  h.redo();
  h.redo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo b", "do b"}));
}

}  // namespace
