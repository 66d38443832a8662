#pragma once
// The few phone services the shell needs, with desktop behaviour: permissions are granted,
// the back button only records whether it may quit, links open with xdg-open.
#include <string>
#include <vector>

namespace shell {

class AndroidServices {
 public:
  void reset();

  // Desktop has no runtime permissions: every request is granted and remembered.
  bool request_permission(const std::string& name);
  const std::vector<std::string>& requested() const { return requested_; }

  void set_locale(const std::string& locale) { locale_ = locale; }
  const std::string& locale() const { return locale_; }

  void set_quit_on_go_back(bool quit) { quit_on_go_back_ = quit; }
  bool quit_on_go_back() const { return quit_on_go_back_; }

  // A development run (ORVALITH_DEV_RUN set to anything but "" or "0") skips the start prompt.
  static bool is_development_run();

  // Hands the link to the desktop as a single argument of xdg-open, never through a shell.
  // Returns false when it could not be started or the link is refused (empty, or starting with
  // "-", which xdg-open would take as an option).
  bool open_link(const std::string& url);
  // Tests swap the opener program (e.g. for a script that records its arguments).
  std::string opener = "xdg-open";

 private:
  std::vector<std::string> requested_;
  std::string locale_ = "zh_CN";
  bool quit_on_go_back_ = true;
};

extern AndroidServices Android;

// "read_external_storage" -> "android.permission.READ_EXTERNAL_STORAGE".
std::string permission_name(const std::string& short_name);

}  // namespace shell
