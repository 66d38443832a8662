#include "shell/shell_screen.h"

#include <imgui.h>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "packages/packages.h"
#include "platform/audio.h"
#include "platform/fonts.h"
#include "platform/images.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"
#include "play/runtime.h"
#include "play/skin.h"
#include "play/test_chart.h"
#include "shell/android_services.h"
#include "shell/ui.h"

namespace shell {

namespace {

// Glyphs the atlas must hold beyond the common set: every text the shell shows.
const bool kTexts = [] {
  platform::fonts::add_display_text(display_texts());
  platform::fonts::add_display_text(kRepairHint);
  platform::fonts::add_display_text(
      "名称不可为空ID不可为空找不到文件: 已有ID为 的谱面，请换一个ID");
  for (const auto& cat : credits()) {
    platform::fonts::add_display_text(cat.name);
    for (const auto& [name, desc] : cat.entries) {
      platform::fonts::add_display_text(name);
      platform::fonts::add_display_text(desc);
    }
  }
  for (const auto& [sort, records] : core::OptionService::options())
    for (const auto& r : records) {
      platform::fonts::add_display_text(r.name);
      platform::fonts::add_display_text(r.description);
    }
  return true;
}();

}  // namespace

void wire_platform_services(platform::App& app) {
  (void)kTexts;
  Services& s = services();
  platform::App* a = &app;
  s.post = [a](std::function<void()> call) { a->deferred().post(std::move(call)); };
  s.begin_work = [a] { return a->deferred().begin_work(); };
  s.decode_image = [](const std::string& path) -> std::shared_ptr<void> {
    auto surface = platform::load_surface(path);
    if (!surface) return nullptr;
    return std::shared_ptr<SDL_Surface>(surface.release(), SDL_FreeSurface);
  };
  s.make_texture = [a](std::shared_ptr<void> decoded) -> Texture {
    auto* surface = static_cast<SDL_Surface*>(decoded.get());
    if (!surface) return {};
    auto tex = platform::make_texture(a->renderer(), surface);
    if (!tex || !tex->get()) return {};
    return Texture{tex->get(), tex->width, tex->height, tex};
  };
  s.texture = [a](const std::string& path) -> Texture {
    auto tex = a->textures().get(path);
    if (!tex || !tex->get()) return {};
    return Texture{tex->get(), tex->width, tex->height, tex};
  };
  s.open_link = [](const std::string& url) { return Android.open_link(url); };
  s.export_chart = [](const std::string&, const std::string& path, int format, bool replace) {
    // Path.current_chart was set by the bar's export button; reports through the message list.
    auto r = packages::export_current_chart(path, format, replace);
    if (r.ok) DebugLayer.add_text("已导出到 " + r.target);
    return r.exists ? r.target : std::string();
  };
  s.import_packages = [](const std::vector<std::string>& files) {
    std::vector<std::string> skins;
    for (const auto& r : packages::import_chart_files(files))
      if (r.skin_pack) skins.push_back(r.source);
    return skins;
  };
  s.repair_candidates = [] { return packages::repair_candidates(packages::env_from_path()); };
  s.repair_folder = [](const std::string& folder) {
    packages::repair_folder(folder, packages::debug_layer_sink());
  };
  SongPlayer& song = s.song;
  song.load = [](const std::string& path) {
    platform::audio().start();
    auto data = platform::get_stream(path);
    auto& m = platform::audio().mixer();
    m.stop();
    if (!data) return false;
    m.set_song(data);
    m.set_loop(true);  // the preview starts again at its end
    return true;
  };
  song.play_from_start = [] {
    auto& m = platform::audio().mixer();
    m.set_paused(false);
    m.play(0);
  };
  song.stop = [] { platform::audio().mixer().stop(); };
  song.set_paused = [](bool p) { platform::audio().mixer().set_paused(p); };
  song.seek = [](double t) { platform::audio().mixer().seek(t); };
  song.position = [] { return platform::audio().mixer().smooth_position(); };
  song.length = [] { return platform::audio().mixer().song_length(); };
  s.quit = [a] { a->quit(); };
  s.play_chart = [a](const std::string& folder) {
    a->set_screen(std::make_unique<play::PlayScreen>(folder));
  };
}

ShellScreen::~ShellScreen() { shell_.library().leave(); }

void install_message_overlay(platform::App& app) {
  message_overlay().clear();
  app.add_frame_hook([](double dt) { draw_message_overlay(message_overlay(), dt); });
}

void wire_play_exit() {
  play::set_exit_screen([] { return std::make_unique<ShellScreen>(ShellScreen::Start::Return); });
}

namespace {

void make_data_dir() {
  Path.inti_file_data();
  if (!Path.check_dir("charts") || !Path.check_dir("skins"))
    DebugLayer.add_text("无法创建数据文件夹: " + Path.file_path, "error");
  packages::remove_leftovers(Path.file_path);
  std::string error;
  if (!play::ensure_test_chart(&error)) DebugLayer.add_text("无法复制示例谱面: " + error, "error");
}

}  // namespace

void ShellScreen::enter() {
  wire_platform_services(*app());
  ui::set_scale(app()->ui_scale());
  ui::set_touch_min(48 * app()->px_per_dp());  // before the style, which reads it
  ui::apply_style();
  if (start_ == Start::Return) {
    shell_.open_library();
    return;
  }
  if (start_ == Start::Library) {
    Option.load_file();
    make_data_dir();
    play::load_saved_skin();
    shell_.open_library();
    return;
  }
  Startup::Hooks h;
  h.request_permission = [](const std::string& p) { Android.request_permission(p); };
  h.set_locale = [](const std::string& l) { Android.set_locale(l); };
  h.set_quit_on_go_back = [](bool q) { Android.set_quit_on_go_back(q); };
  h.load_options = [] { Option.load_file(); };
  // The built-in default pack lives under our own assets folder.
  h.current_skin = [](const std::string&) {
    return Option.get_text("extra", "current_skin", Skins.default_pack());
  };
  h.set_res_pack = [](const std::string& pack) { Skins.current_res_pack = pack; };
  h.make_data_dir = make_data_dir;
  // Loads the pack and saves the settings; a pack that cannot be used falls back to the default.
  h.reload_skins = [] { play::load_saved_skin(); };
  h.is_development_run = [] { return AndroidServices::is_development_run(); };
  shell_.start(std::move(h));
}

void ShellScreen::leave() {
  shell_.library().leave();
  set_message_top(0);
}

void ShellScreen::pointer(const platform::PointerEvent& e) {
  // The start-up screen's own window covers the frame, so the widgets always "capture" the
  // pointer there; every move or press still counts as the input that continues.
  bool startup = shell_.screen() == ShellApp::Screen::Startup;
  if ((e.gui_captured && !startup) || shell_.input_blocked()) return;
  if (e.type == platform::PointerEvent::Type::Press || e.type == platform::PointerEvent::Type::Move)
    shell_.unconsumed_input();
}

void ShellScreen::key(const platform::KeyEvent& e) {
  if (!e.down || shell_.input_blocked()) return;
  if (shell_.screen() == ShellApp::Screen::Startup) {
    shell_.unconsumed_input();  // any key, Esc and Back included
    return;
  }
  // Esc and the back button close what is on top (never quit). Taken from the key event, not
  // from the widgets' key state, which misses a press and release within one frame.
  if (e.scancode == SDL_SCANCODE_ESCAPE || e.scancode == SDL_SCANCODE_AC_BACK) {
    if (!e.repeat) shell_.escape();
    return;
  }
  if (e.gui_captured) return;
  shell_.unconsumed_input();
}

void ShellScreen::gui() { shell_.frame(dt_); }

}  // namespace shell
