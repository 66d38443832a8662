#pragma once
// The frame loop and its screens. One frame:
//   poll input -> hand it to the current screen -> timers, tweens, process(dt) and gui()
//   -> draw() under the widgets -> present -> deferred calls.
// The same loop runs with a window or headless (software renderer on a surface, fixed dt,
// input injected by HeadlessDriver), so GUI tests drive the real screens.
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/deferred.h"
#include "platform/fonts.h"
#include "platform/images.h"
#include "platform/timer.h"
#include "platform/tween.h"

struct ImGuiContext;

namespace platform {

class App;

// Mouse and touch alike. Positions are in window pixels; dx/dy are the movement since the last
// event. Button 1 is the primary pointer (left mouse button or a finger).
struct PointerEvent {
  enum class Type { Press, Release, Move, Wheel };
  Type type = Type::Move;
  float x = 0, y = 0;
  float dx = 0, dy = 0;  // movement, or wheel steps for Wheel
  int button = 1;
  bool touch = false;
  bool held = false;          // primary pointer down (during Move)
  bool gui_captured = false;  // the widgets wanted the pointer last frame
};

struct KeyEvent {
  SDL_Keycode key = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  bool down = true;
  bool repeat = false;
  Uint16 mods = 0;
  bool gui_captured = false;  // a text field or the widgets had the keyboard
};

// Input as the loop receives it (from SDL or injected).
struct InputEvent {
  enum class Kind { Pointer, Key, Text, Resize, Quit };
  Kind kind = Kind::Pointer;
  PointerEvent pointer;
  KeyEvent key;
  std::string text;
  int width = 0, height = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  App* app() const { return app_; }

  virtual void enter() {}  // became current (app() is set)
  virtual void leave() {}  // about to be replaced or the app closes
  virtual void pointer(const PointerEvent&) {}
  virtual void key(const KeyEvent&) {}
  virtual void text_input(const std::string&) {}
  virtual void resized(int /*width*/, int /*height*/) {}
  virtual void process(double /*dt*/) {}
  virtual void gui() {}                // ImGui widgets; between NewFrame and Render
  virtual void draw(SDL_Renderer*) {}  // scene drawing, under the widgets

 private:
  friend class App;
  App* app_ = nullptr;
};

struct AppConfig {
  std::string title = "Orvalith";
  int width = 1280;
  int height = 720;
  bool headless = false;
  double fixed_dt = 1.0 / 60;  // headless frames
  float ui_scale = 0;          // 0: from the window size (touch-sized on small screens)
  // Pixel density; 0: the display's (a window) or a desktop's 96 (headless). --dpi sets it.
  float dpi = 0;
  std::string font_path;  // overrides the fontconfig choice
  bool vsync = true;
  int max_fps = 240;  // without vsync, keep the loop from spinning
  // Headless frames are only drawn when a screenshot asks for them (software drawing is most
  // of a headless frame's cost). Set this to draw every frame anyway.
  bool draw_every_frame = false;
  // Headless: before each frame, wait for background work (DeferredQueue::begin_work) and run
  // its results, so a script gives the same pictures on every run.
  bool settle_work = true;
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The most recently opened app (screens and services reach the loop through it).
  static App* current();

  bool open(const AppConfig& config, std::string* error = nullptr);
  bool is_open() const { return renderer_ != nullptr; }
  bool headless() const { return config_.headless; }
  const AppConfig& config() const { return config_; }
  const fonts::AtlasResult& font_status() const { return font_status_; }

  // Outside a frame the switch happens at once; from inside a frame (a screen replacing
  // itself) it happens after the frame, so the old screen is never destroyed under its feet.
  void set_screen(std::unique_ptr<Screen> screen);
  Screen* screen() const { return screen_.get(); }

  int run();     // window loop until quit()
  void frame();  // one frame with the measured dt (window) or config.fixed_dt (headless)
  void frame(double dt);
  void quit(int code = 0);
  bool quitting() const { return quit_; }
  int exit_code() const { return exit_code_; }

  // Headless: queues input for the coming frames. One button change is applied per frame, so
  // a press and a release injected together still span two frames, as the widgets need.
  void inject(InputEvent event);
  size_t pending_input() const { return injected_.size(); }

  // Window only: headless frames keep the size they were opened with (false).
  bool resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  float ui_scale() const { return ui_scale_; }
  // Pixels per density-independent pixel (1/160 inch): touch targets are at least 48 of them.
  float px_per_dp() const { return px_per_dp_; }

  bool screenshot(const std::string& png_path, std::string* error = nullptr);

  DeferredQueue& deferred() { return deferred_; }
  TweenRunner& tweens() { return tweens_; }
  TimerSet& timers() { return timers_; }
  TextureCache& textures() { return textures_; }

  // Called at the start of every frame's work with dt (e.g. audio end notifications).
  void add_frame_hook(std::function<void(double)> hook);

  double frame_dt() const { return last_dt_; }
  uint64_t frame_count() const { return frames_; }
  double fps() const { return fps_; }
  double time() const { return time_; }  // sum of frame dts
  bool in_frame() const { return in_frame_; }

 private:
  void close();
  void apply_pending_screen();
  void handle(const InputEvent& e);
  void poll_window_events();
  void feed_injected();
  void set_ui_scale();
  bool screenshot_now(const std::string& png_path, std::string* error);
  void render();  // the screen's scene, then the widgets of the last frame

  AppConfig config_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // headless target
  ImGuiContext* imgui_ = nullptr;
  bool sdl_video_ = false;
  bool imgui_sdl_ = false;
  int width_ = 0, height_ = 0;
  float ui_scale_ = 1;
  float px_per_dp_ = 1;
  fonts::AtlasResult font_status_;

  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Screen> pending_;
  bool has_pending_ = false;
  std::vector<std::unique_ptr<Screen>> retired_;

  std::deque<InputEvent> injected_;
  float mouse_x_ = -1, mouse_y_ = -1;
  bool window_pointer_ = false;  // a window event has said where the pointer is
  bool mouse_down_[3] = {false, false, false};
  bool text_input_on_ = false;

  DeferredQueue deferred_;
  TweenRunner tweens_;
  TimerSet timers_;
  TextureCache textures_;
  std::vector<std::function<void(double)>> hooks_;

  bool quit_ = false;
  int exit_code_ = 0;
  bool in_frame_ = false;
  uint64_t frames_ = 0;
  uint64_t last_counter_ = 0;
  double last_dt_ = 0;
  double fps_ = 0;
  double time_ = 0;
  double fps_acc_time_ = 0;
  int fps_acc_frames_ = 0;
  std::string pending_shot_;
  bool drawn_ = false;  // the target holds the last frame
};

}  // namespace platform
