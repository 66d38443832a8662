/*
 * Gives a test a loaded scene with the editor state, the edit road and an undo history around it,
 * plus short ways to reach lines, layers, the saved text and messages. A test calls load with a
 * chart before using the rest, and may call it again for a new chart.
 */
#pragma once
// An editor over a small chart loaded in memory: scene, state, history and edit road.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../core/model_fixture.h"
#include "core/chart_file.h"
#include "core/play_scene.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/undo_redo.h"

namespace efix {

using nlohmann::json;

struct Editor : fixture::ModelTest {
  std::unique_ptr<core::PlayScene> ps;
  std::unique_ptr<editor::EditorState> state;
  std::unique_ptr<editor::NoteEventManager> road;
  editor::UndoRedoManager history;

  void load(const json& chart) {
    // The road and state go first because they were built on the old scene. If the load fails, the
    // ASSERT returns with both still null.
    road.reset();
    state.reset();
    ps = std::make_unique<core::PlayScene>();
    auto r = ps->load_chart(chart);
    ASSERT_TRUE(r) << r.error;
    state = std::make_unique<editor::EditorState>(*ps);
    road = std::make_unique<editor::NoteEventManager>(*state, history);
  }
  void TearDown() override {
    // Recorded actions are dropped while the scene they edited still exists.
    history.clear();
    road.reset();
    state.reset();
    ps.reset();
    fixture::ModelTest::TearDown();
  }
  core::JudgeLine& L(int i) { return *ps->lines_list[static_cast<std::size_t>(i)]; }
  core::EventLayer& layer(int line, int i) { return *L(line).layer(i); }
  std::string bytes() const { return core::write_chart_text(*ps); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    // Walks the list from back to front, so the result is in the reverse of its stored order.
    for (auto it = DebugLayer.all.rbegin(); it != DebugLayer.all.rend(); ++it)
      out.push_back(it->text);
    return out;
  }
  bool said(const std::string& text) const {
    for (const auto& m : DebugLayer.all)
      if (m.text == text) return true;
    return false;
  }
};

inline core::NotePtr make_note(int type, double start, double end, double x = 0.0) {
  json r = fixture::note(type, start, end);
  r["position_x"] = x;
  return core::note_from_json(r, 1.0);
}

inline core::EventPtr make_event(core::Channel c, double a, double b, double from, double to) {
  return core::event_from_json(fixture::ev(a, b, from, to), c);
}

}  // namespace efix
