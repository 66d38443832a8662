#pragma once
// The shell as a screen of the frame loop: wires the shell's services to the platform (deferred
// queue, image decoding, textures, links) and hands each frame to ShellApp.
#include "platform/app_loop.h"
#include "shell/shell_app.h"

namespace shell {

class ShellScreen : public platform::Screen {
 public:
  enum class Start {
    Startup,  // the start-up screen and its sequence
    Library,  // the sequence's work without the screen (--library, a development run)
    Return,   // back from the play screen: the library, rebuilt, nothing reloaded
  };
  explicit ShellScreen(Start start = Start::Startup) : start_(start) {}
  explicit ShellScreen(bool skip_startup)
      : start_(skip_startup ? Start::Library : Start::Startup) {}
  ~ShellScreen() override;
  void enter() override;
  void leave() override;
  void pointer(const platform::PointerEvent& e) override;
  void key(const platform::KeyEvent& e) override;
  void process(double dt) override { dt_ = dt; }
  void gui() override;

  ShellApp& shell() { return shell_; }

 private:
  ShellApp shell_;
  Start start_;
  double dt_ = 0;
};

// Points the shell's services at the platform of `app` (also used by tests).
void wire_platform_services(platform::App& app);
// Draws the message list above whatever screen is current, every frame of `app`.
void install_message_overlay(platform::App& app);

// The play screen's exit leads back here; call once before the app runs.
void wire_play_exit();

}  // namespace shell
