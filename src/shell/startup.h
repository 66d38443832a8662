#pragma once
// The start-up screen as a model: the fixed order of start-up work and the logo and prompt
// animations, with the input rule that leads on to the library.
#include <functional>
#include <string>

namespace shell {

inline constexpr const char* kBuiltinSkin = "assets/images/skins/nvo/";

class Startup {
 public:
  // The work start-up does, in order; the app wires these to the real services.
  struct Hooks {
    std::function<void(const std::string&)> request_permission;
    std::function<void(const std::string&)> set_locale;
    std::function<void(bool)> set_quit_on_go_back;
    std::function<void()> load_options;
    std::function<std::string(const std::string& def)> current_skin;
    std::function<void(const std::string&)> set_res_pack;
    std::function<void()> make_data_dir;
    std::function<void()> reload_skins;
    std::function<bool()> is_development_run;
    std::function<void()> open_library;
  };

  explicit Startup(Hooks hooks) : hooks_(std::move(hooks)) {}
  void start();
  void advance(double dt);
  // An input event no control consumed; true when it opened the library.
  bool on_unconsumed_input();

  double time() const { return t_; }
  float logo_scale() const;
  float logo_opacity() const;
  bool logo_background_present() const { return t_ < 2.0; }
  bool logo_present() const { return t_ < 3.0; }
  float prompt_opacity() const;
  bool library_opened() const { return library_opened_; }

 private:
  void open_library();

  Hooks hooks_;
  bool started_ = false;
  bool library_opened_ = false;
  double t_ = 0;
};

}  // namespace shell
