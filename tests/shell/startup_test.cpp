/*
 * Runs the start sequence against recorded hooks and a simulated clock, so no device or window is
 * needed. Recorder turns the hook calls into a list of strings, and the tests compare that list
 * after start(), advance() and input. The last test runs AndroidServices::open_link with a small
 * shell script as the opener.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include "shell/android_services.h"
#include "temp_dir.h"

using namespace shell;

namespace {

struct Recorder {
  std::vector<std::string> calls;
  bool dev = false;
  std::string stored_skin;
  // The hooks hold a pointer to this Recorder, so it must outlive the Startup and stay where it
  // is. dev and stored_skin are read when a hook runs, not when make() is called.
  Startup make() {
    Startup::Hooks h;
    h.request_permission = [this](const std::string& p) { calls.push_back("perm " + p); };
    h.set_locale = [this](const std::string& l) { calls.push_back("locale " + l); };
    h.set_quit_on_go_back = [this](bool q) { calls.push_back(q ? "quit" : "no-quit"); };
    h.load_options = [this] { calls.push_back("load"); };
    // Leaves no entry in calls, so the recorded order says nothing about when the skin is asked
    // for.
    h.current_skin = [this](const std::string& def) {
      return stored_skin.empty() ? def : stored_skin;
    };
    h.set_res_pack = [this](const std::string& s) { calls.push_back("skin " + s); };
    h.make_data_dir = [this] { calls.push_back("dir"); };
    h.reload_skins = [this] { calls.push_back("reload"); };
    h.is_development_run = [this] { return dev; };
    h.open_library = [this] { calls.push_back("library"); };
    return Startup(h);
  }
};

}  // namespace

TEST(Startup, DoesItsWorkInOrder) {
  Recorder r;
  Startup s = r.make();
  s.start();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"perm android.permission.READ_EXTERNAL_STORAGE",
                                               "perm android.permission.WRITE_EXTERNAL_STORAGE",
                                               "perm android.permission.MANAGE_EXTERNAL_STORAGE",
                                               "locale zh_CN", "no-quit", "load",
                                               "skin assets/images/skins/nvo/", "dir", "reload"}));
}

TEST(Startup, InputOpensLibraryOnlyOncePromptIsFull) {
  Recorder r;
  r.stored_skin = "/data/skins/mine/";
  Startup s = r.make();
  s.start();
  // Index 6 follows three permissions, the locale, the go-back setting and the load.
  EXPECT_EQ(r.calls[6], "skin /data/skins/mine/");
  s.advance(0.05);
  // After 0.05 s input is refused; at 0.1 s in total it opens the library.
  EXPECT_FALSE(s.on_unconsumed_input());
  s.advance(0.05);
  EXPECT_TRUE(s.on_unconsumed_input());
  EXPECT_FALSE(s.on_unconsumed_input());  // once
  EXPECT_EQ(r.calls.back(), "library");
}

TEST(Startup, DevelopmentRunOpensLibraryAtOnce) {
  Recorder r;
  r.dev = true;
  Startup s = r.make();
  s.start();
  EXPECT_EQ(r.calls.back(), "library");
}

TEST(Startup, LogoAnimation) {
  Recorder r;
  Startup s = r.make();
  s.start();
  EXPECT_FLOAT_EQ(s.logo_scale(), 1.3f);
  EXPECT_FLOAT_EQ(s.logo_opacity(), 0.f);
  // Opacity is full by 1 s, the scale has settled and the background is gone by 2 s, and the logo
  // itself is gone by 3 s.
  s.advance(1.0);
  EXPECT_FLOAT_EQ(s.logo_opacity(), 1.f);
  s.advance(1.0);
  EXPECT_FLOAT_EQ(s.logo_scale(), 1.f);
  EXPECT_FALSE(s.logo_background_present());
  EXPECT_TRUE(s.logo_present());
  s.advance(1.0);
  EXPECT_FALSE(s.logo_present());
}

TEST(AndroidServices, OpenLinkPassesTheUrlAsOneArgument) {
  TempDir d;
  std::string out = d.str() + "args";
  // The script writes down how many arguments it got and the first of them.
  std::string script =
      d.write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " + out + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  AndroidServices a;
  a.opener = script;
  // A shell would split this at the space and run what follows the semicolon. Passed as one
  // argument it arrives whole, with a count of 1.
  std::string url = "https://example.org/a b?x=1;touch " + d.str() + "pwned";
  EXPECT_TRUE(a.open_link(url));
  EXPECT_EQ(slurp(out), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(d.path / "pwned"));
  EXPECT_FALSE(a.open_link("--help"));
  EXPECT_TRUE(a.request_permission("android.permission.READ_EXTERNAL_STORAGE"));
}
