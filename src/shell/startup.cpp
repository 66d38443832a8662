/*
 * Runs the start-up work once and drives the logo and prompt from one clock, t_. start() has to
 * come first: until then advance() leaves the clock at zero and input is refused. The library
 * opens at most once, through open_library(), either at once on a development run or later on
 * input.
 */
#include "shell/startup.h"

#include <algorithm>
#include <cmath>

#include "shell/android_services.h"

namespace shell {

namespace {

double ease_out_circ(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return std::sqrt(1 - (t - 1) * (t - 1));
}

}  // namespace

void Startup::start() {
  if (started_) return;
  started_ = true;
  t_ = 0;
  for (const char* p :
       {"read_external_storage", "write_external_storage", "manage_external_storage"})
    if (hooks_.request_permission) hooks_.request_permission(permission_name(p));
  if (hooks_.set_locale) hooks_.set_locale("zh_CN");
  if (hooks_.set_quit_on_go_back) hooks_.set_quit_on_go_back(false);
  if (hooks_.load_options) hooks_.load_options();
  std::string skin = hooks_.current_skin ? hooks_.current_skin(kBuiltinSkin) : kBuiltinSkin;
  if (hooks_.set_res_pack) hooks_.set_res_pack(skin);
  if (hooks_.make_data_dir) hooks_.make_data_dir();
  if (hooks_.reload_skins) hooks_.reload_skins();
  if (hooks_.is_development_run && hooks_.is_development_run()) open_library();
}

void Startup::advance(double dt) {
  if (started_ && dt > 0) t_ += dt;
}

float Startup::logo_scale() const {
  // Shrinks from 1.3 to 1.0 over two seconds, fastest at first: at 1 s the ease gives 0.866, so
  // the scale is about 1.04.
  return static_cast<float>(1.3 - 0.3 * ease_out_circ(t_ / 2.0));
}

float Startup::logo_opacity() const {
  if (t_ < 2.0) return static_cast<float>(ease_out_circ(t_ / 1.0));
  if (t_ < 3.0) return static_cast<float>(1.0 - ease_out_circ(t_ - 2.0));
  return 0.f;
}

float Startup::prompt_opacity() const {
  return t_ >= 0.1 ? 1.f : static_cast<float>(std::clamp(t_ / 0.1, 0.0, 1.0));
}

bool Startup::on_unconsumed_input() {
  // The exact comparison works because prompt_opacity() returns the literal 1.f from 0.1 s on.
  if (!started_ || library_opened_ || prompt_opacity() != 1.f) return false;
  open_library();
  return true;
}

void Startup::open_library() {
  if (library_opened_) return;
  library_opened_ = true;
  if (hooks_.open_library) hooks_.open_library();
}

}  // namespace shell
