#pragma once
// The editor run headless through the frame loop, on a song clock the test moves by hand: opened
// from the library's 编辑 or straight from a chart folder, its exit leading back to the library.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/play_scene.h"
#include "editor/editor_screen.h"
#include "editor/model/undo_redo.h"
#include "play/play_view.h"
#include "shell/shell_screen.h"
#include "support/headless_app.h"

namespace efix {

class EditorApp : public hfix::HeadlessApp {
 public:
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();

  EditorApp() = default;
  explicit EditorApp(const TempDir& where) : HeadlessApp(where) {}
  ~EditorApp() {
    app.set_screen(nullptr);
    play::set_default_audio(nullptr);
    editor::set_exit_screen(nullptr);
    ::UndoRedoManager.clear();
    Skins.reset();
    Game.reset();
  }

  // The app at the library over `dir`, with 编辑 opening the editor.
  bool start_at_library(const hfix::Window& w = {}) {
    if (!start_editor_app(w)) return false;
    editor::set_exit_screen(
        [] { return std::make_unique<shell::ShellScreen>(shell::ShellScreen::Start::Return); });
    app.set_screen(std::make_unique<shell::ShellScreen>(true));
    editor::wire_edit_chart(app);
    drive.frames(2);
    return true;
  }
  // The editor over a chart folder, without the library before it.
  editor::EditorScreen* start_editor(const std::string& folder, const hfix::Window& w = {}) {
    if (!start_editor_app(w)) return nullptr;
    auto screen = std::make_unique<editor::EditorScreen>(folder);
    if (!screen->open()) {
      ADD_FAILURE() << "the editor did not open " << folder;
      return nullptr;
    }
    editor::EditorScreen* ed = screen.get();
    app.set_screen(std::move(screen));
    drive.frames(4);
    return ed;
  }
  // From the library: 编辑 on the chart shown, and the editor it opened.
  editor::EditorScreen* open_from_library() {
    if (!tap("编辑")) return nullptr;
    drive.frames(3);
    return editor();
  }

  editor::EditorScreen* editor() { return dynamic_cast<editor::EditorScreen*>(app.screen()); }
  shell::ShellScreen* library() { return dynamic_cast<shell::ShellScreen*>(app.screen()); }

  // Window pixel of a strip point (x, t) of a timeline.
  std::pair<float, float> at(const play::Rect& r, const editor::Shower& s, double x, double t) {
    const double u = editor()->layout().strip_scale;
    return {float(r.x + x * u), float(r.y + s.y_of(t) * u)};
  }
  void tap_at(std::pair<float, float> p) {
    drive.tap(p.first, p.second);
    drive.flush();
    drive.frames(1);
  }
  void tap_at(const play::Rect& r, const editor::Shower& s, double x, double t) {
    tap_at(at(r, s, x, t));
  }

 private:
  bool start_editor_app(const hfix::Window& w) {
    if (!start(w)) return false;
    ::UndoRedoManager.clear();
    auto c = clock;
    play::set_default_audio([c] {
      play::PlayAudio a;
      a.clock = c;
      return a;
    });
    shell::install_message_overlay(app);
    return true;
  }
};

}  // namespace efix
