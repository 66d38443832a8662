#pragma once
// The shell as a screen of the frame loop: wires the shell's services to the platform (deferred
// queue, image decoding, textures, links) and hands each frame to ShellApp.
#include "platform/app_loop.h"
#include "shell/shell_app.h"

namespace shell {

class ShellScreen : public platform::Screen {
 public:
  // skip_startup: go straight to the library (a development run does so too).
  explicit ShellScreen(bool skip_startup = false) : skip_startup_(skip_startup) {}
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
  bool skip_startup_;
  double dt_ = 0;
};

// Points the shell's services at the platform of `app` (also used by tests).
void wire_platform_services(platform::App& app);

}  // namespace shell
