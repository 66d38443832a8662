/*
 * Opens SDL, a renderer, ImGui and the font atlas for a window or a headless surface, then runs
 * the current screen one frame at a time until quit() is called. Polled window events and injected
 * ones take separate paths into handle(), which passes them to the screen before ImGui's
 * NewFrame(). The widgets are built first and drawn last, over the screen's own scene. A screen
 * change asked for inside a frame waits in pending_ until that frame is done. close() undoes
 * open() from any stage it reached, so it serves failure, reopening and destruction alike.
 */
#include "platform/app_loop.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>

#include "platform/ui_style.h"

namespace platform {

namespace {

App* g_current = nullptr;

// Numbers the buttons as PointerEvent does; taking one off gives ImGui's order of left, right,
// middle. Zero stands for a button the screens are not told about, which poll_window_events()
// drops.
int map_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 3;
    default:
      return 0;
  }
}

// Headless ImGui gets keys the way the SDL backend gives them: indexed by scancode.
void map_keys(ImGuiIO& io) {
  // The values are indexes into io.KeysDown, which feed_injected() fills by scancode. The widgets
  // cannot see a navigation or shortcut key in a headless run unless it has an entry here.
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
  io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

}  // namespace

App::App() = default;

App::~App() {
  close();
  if (g_current == this) g_current = nullptr;
}

App* App::current() { return g_current; }

bool App::open(const AppConfig& config, std::string* error) {
  close();
  config_ = config;
  quit_ = false;
  exit_code_ = 0;
  // Each failure below returns through here, so a half-built app is taken down again. The SDL
  // error text is copied into why before close() makes further SDL calls that could replace it.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    close();
    return false;
  };
  width_ = std::max(1, config.width);
  height_ = std::max(1, config.height);

  if (config.headless) {
    // No video driver at all: a software renderer drawing into our own surface.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return fail(std::string("cannot make the frame surface: ") + SDL_GetError());
    // The renderer draws into surface_ without owning it, so close() destroys the renderer first
    // and frees the surface afterwards.
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) return fail(std::string("cannot make the renderer: ") + SDL_GetError());
  } else {
    // Touch arrives as mouse events too, so the widgets and the screens see one pointer.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // Lets the system show its own list of input method candidates. The hints in this branch are
    // set before SDL_InitSubSystem() because SDL reads them while starting video or creating the
    // window and textures.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Notes and pictures are drawn scaled; nearest-pixel sampling would make them jagged on a
    // GPU. (Headless keeps SDL's default so its pictures stay as they were.)
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // With no display named, keep the Wayland client from probing (and printing) for one.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_GetHint(SDL_HINT_VIDEODRIVER) &&
        !SDL_getenv("WAYLAND_DISPLAY"))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM,offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      return fail(std::string("cannot start video: ") + SDL_GetError());
    sdl_video_ = true;
    // Without a display SDL falls back to its offscreen driver: a window nobody can see, and
    // a run that never ends. Only take it when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The whole value has to match, ignoring case: OFFSCREEN lets the offscreen driver through,
    // while a list such as x11,offscreen does not count as asking for it.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0))
      return fail(
          "no display to open a window on; without one, use --script FILE, render, "
          "render-audio, state or another command (see 'orvalith help')");
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width_, height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window_) return fail(std::string("cannot open the window: ") + SDL_GetError());
    Uint32 flags = SDL_RENDERER_ACCELERATED | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return fail(std::string("cannot make the renderer: ") + SDL_GetError());
    // The window manager may grant another size than the one asked for, and the UI scale below is
    // worked out from the real one.
    SDL_GetWindowSize(window_, &width_, &height_);
  }
  register_renderer(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  textures_.set_renderer(renderer_);
  init_images();

  IMGUI_CHECKVERSION();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // never drop imgui.ini into the working folder
  io.LogFilename = nullptr;
  // Only a window gets the SDL platform backend. imgui_sdl_ records that for frame() and close(),
  // while the renderer backend is used in both modes.
  if (window_) {
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    imgui_sdl_ = true;
  } else {
    map_keys(io);
    io.BackendPlatformName = "orvalith_headless";
  }
  ImGui_ImplSDLRenderer_Init(renderer_);

  // The scale has to be known before the atlas and the style are built: at 1.5 the font is made 20
  // x 1.5 = 30 pixels high.
  set_ui_scale();
  // The configured density wins, then the display's own, then 96. At 96 dpi px_per_dp_ is 96 / 160
  // = 0.6, so a touch target of 48 dp takes 28.8 pixels.
  float dpi = config.dpi;
  if (dpi <= 0 && window_) {
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) == 0) dpi = ddpi;
  }
  if (dpi <= 0) dpi = 96;
  px_per_dp_ = dpi / 160.0f;
  font_status_ = fonts::build_atlas(std::round(20.0f * ui_scale_), config.font_path);
  apply_touch_style(ui_scale_);

  last_counter_ = SDL_GetPerformanceCounter();
  g_current = this;
  return true;
}

// A positive configured scale is taken as it is, without the clamp. Otherwise the shorter side
// decides: 2400 x 1080 gives 1080 / 720 = 1.5, and 640 x 480 gives 0.67, which is raised to 1.
// Only open() calls this, so resizing the window later keeps the scale and the font size.
void App::set_ui_scale() {
  if (config_.ui_scale > 0) {
    ui_scale_ = config_.ui_scale;
    return;
  }
  // A phone in landscape is ~720-1080 px tall; keep widgets finger-sized there.
  float s = std::min(width_, height_) / 720.0f;
  ui_scale_ = std::clamp(s, 1.0f, 3.0f);
}

// Each handle is tested and then nulled, so a second call finds nothing left to do. The order
// matters: the screen gets leave() while the renderer and ImGui still exist, and both ImGui
// backends shut down before their context and the renderer go.
void App::close() {
  if (screen_) {
    screen_->leave();
    screen_.reset();
  }
  // A screen still waiting here is destroyed without having had enter() or leave(). Frame hooks
  // are dropped below as well, so they must be added again after a reopen.
  pending_.reset();
  has_pending_ = false;
  retired_.clear();
  tweens_.kill_all();
  timers_.clear();
  deferred_.clear();
  hooks_.clear();
  injected_.clear();
  // Has to come before SDL_DestroyRenderer(), which frees the renderer's textures itself and would
  // leave any handle kept here dangling.
  textures_.clear();
  // The backends find their state through the current context, so ours is made current first.
  // Nothing in open() can fail after the context is created, so having one means the renderer
  // backend was started too.
  if (imgui_) {
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplSDLRenderer_Shutdown();
    if (imgui_sdl_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui_);
    imgui_ = nullptr;
    imgui_sdl_ = false;
  }
  if (renderer_) {
    unregister_renderer(renderer_);
    SDL_DestroyRenderer(renderer_);
  }
  renderer_ = nullptr;
  textures_.set_renderer(nullptr);
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdl_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  sdl_video_ = false;
}

// The latest request wins: a second call in the same frame destroys the screen that was waiting.
// Null is a valid request for no screen, which is why has_pending_ exists beside the pointer.
void App::set_screen(std::unique_ptr<Screen> screen) {
  pending_ = std::move(screen);
  has_pending_ = true;
  if (!in_frame_) apply_pending_screen();
}

void App::apply_pending_screen() {
  if (!has_pending_) return;
  has_pending_ = false;
  if (screen_) {
    screen_->leave();
    // Parked rather than destroyed, so the old screen is still alive while the new one's enter()
    // runs.
    retired_.push_back(std::move(screen_));
  }
  screen_ = std::move(pending_);
  if (screen_) {
    screen_->app_ = this;
    screen_->enter();
  }
  if (!in_frame_) retired_.clear();
}

// Only marks the end: the frame in progress is completed, and run() looks at the flag before
// starting another. The code of the last call is the one returned.
void App::quit(int code) {
  quit_ = true;
  exit_code_ = code;
}

void App::add_frame_hook(std::function<void(double)> hook) {
  if (hook) hooks_.push_back(std::move(hook));
}

void App::inject(InputEvent event) { injected_.push_back(std::move(event)); }

// The size is read back because the system may adjust the request. SDL also queues a size event
// for the change, so a screen can get resized() twice with the same numbers.
bool App::resize(int width, int height) {
  if (!window_) return false;  // headless frames keep the size they were opened with
  SDL_SetWindowSize(window_, std::max(1, width), std::max(1, height));
  SDL_GetWindowSize(window_, &width_, &height_);
  if (screen_) screen_->resized(width_, height_);
  return true;
}

// The screen receives its event even when the widgets wanted it; gui_captured only reports that,
// and the screen decides. ImGui's flags date from the previous frame, as this runs before
// NewFrame().
void App::handle(const InputEvent& e) {
  ImGuiIO& io = ImGui::GetIO();
  switch (e.kind) {
    case InputEvent::Kind::Pointer:
      if (screen_) {
        PointerEvent p = e.pointer;
        p.gui_captured = io.WantCaptureMouse;
        screen_->pointer(p);
      }
      break;
    case InputEvent::Kind::Key:
      if (screen_) {
        KeyEvent k = e.key;
        k.gui_captured = io.WantCaptureKeyboard;
        screen_->key(k);
      }
      break;
    case InputEvent::Kind::Text:
      fonts::request_text(e.text);  // typed (or composed) characters show from the next frame
      if (screen_) screen_->text_input(e.text);
      break;
    case InputEvent::Kind::Resize:
      if (window_) {
        width_ = e.width;
        height_ = e.height;
        if (screen_) screen_->resized(width_, height_);
      }
      break;
    case InputEvent::Kind::Quit:
      quit();
      break;
  }
}

void App::poll_window_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    ImGui_ImplSDL2_ProcessEvent(&ev);
    InputEvent e;
    switch (ev.type) {
      case SDL_QUIT:
        e.kind = InputEvent::Kind::Quit;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.pointer.type = ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Press
                                                        : PointerEvent::Type::Release;
        e.pointer.x = static_cast<float>(ev.button.x);
        e.pointer.y = static_cast<float>(ev.button.y);
        e.pointer.button = map_button(ev.button.button);
        e.pointer.touch = ev.button.which == SDL_TOUCH_MOUSEID;
        e.pointer.held = ev.type == SDL_MOUSEBUTTONDOWN && e.pointer.button == 1;
        mouse_x_ = e.pointer.x;
        mouse_y_ = e.pointer.y;
        window_pointer_ = true;
        // The position above is kept even for a button that has no number, such as a side button.
        // The continue goes on to the next SDL event, so handle() is skipped.
        if (e.pointer.button == 0) continue;
        break;
      case SDL_MOUSEMOTION:
        e.pointer.type = PointerEvent::Type::Move;
        e.pointer.x = static_cast<float>(ev.motion.x);
        e.pointer.y = static_cast<float>(ev.motion.y);
        e.pointer.dx = static_cast<float>(ev.motion.xrel);
        e.pointer.dy = static_cast<float>(ev.motion.yrel);
        e.pointer.touch = ev.motion.which == SDL_TOUCH_MOUSEID;
        e.pointer.held = (ev.motion.state & SDL_BUTTON_LMASK) != 0;
        mouse_x_ = e.pointer.x;
        mouse_y_ = e.pointer.y;
        window_pointer_ = true;
        break;
      case SDL_MOUSEWHEEL:
        e.pointer.type = PointerEvent::Type::Wheel;
        // Wheel steps are placed at the last pointer position seen, and dx and dy carry the steps
        // instead of movement.
        e.pointer.x = mouse_x_;
        e.pointer.y = mouse_y_;
        e.pointer.dx = static_cast<float>(ev.wheel.x);
        e.pointer.dy = static_cast<float>(ev.wheel.y);
        e.pointer.button = 0;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        e.kind = InputEvent::Kind::Key;
        e.key.key = ev.key.keysym.sym;
        e.key.scancode = ev.key.keysym.scancode;
        e.key.down = ev.type == SDL_KEYDOWN;
        e.key.repeat = ev.key.repeat != 0;
        e.key.mods = ev.key.keysym.mod;
        break;
      case SDL_TEXTINPUT:
        e.kind = InputEvent::Kind::Text;
        e.text = ev.text.text;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) continue;
        e.kind = InputEvent::Kind::Resize;
        e.width = ev.window.data1;
        e.height = ev.window.data2;
        break;
      default:
        continue;
    }
    handle(e);
  }
}

// Takes events in order until a second button change or a second key change turns up; that one and
// all behind it wait for the next frame. Given press, release and key down, the first frame takes
// the press and the second takes the release and the key.
void App::feed_injected() {
  ImGuiIO& io = ImGui::GetIO();
  bool changed_button = false, changed_key = false;
  while (!injected_.empty()) {
    const InputEvent& front = injected_.front();
    bool is_button = front.kind == InputEvent::Kind::Pointer &&
                     (front.pointer.type == PointerEvent::Type::Press ||
                      front.pointer.type == PointerEvent::Type::Release);
    bool is_key = front.kind == InputEvent::Kind::Key;
    // The widgets read button and key state once per frame: one change each per frame.
    if ((is_button && changed_button) || (is_key && changed_key)) break;
    InputEvent e = std::move(injected_.front());
    injected_.pop_front();
    if (e.kind == InputEvent::Kind::Pointer) {
      PointerEvent& p = e.pointer;
      if (p.type != PointerEvent::Type::Wheel) {
        // A negative stored position means the pointer has not been anywhere yet, so the first
        // event reports no movement instead of a jump from -1. Later, a move from 100 to 130
        // reports 30.
        p.dx = mouse_x_ < 0 ? 0 : p.x - mouse_x_;
        p.dy = mouse_y_ < 0 ? 0 : p.y - mouse_y_;
        if (p.type == PointerEvent::Type::Press || p.type == PointerEvent::Type::Release)
          p.dx = p.dy = 0;
        mouse_x_ = p.x;
        mouse_y_ = p.y;
      }
      int b = std::clamp(p.button, 1, 3) - 1;
      if (p.type == PointerEvent::Type::Press) mouse_down_[b] = true;
      if (p.type == PointerEvent::Type::Release) mouse_down_[b] = false;
      if (p.type == PointerEvent::Type::Wheel) {
        io.MouseWheel += p.dy;
        io.MouseWheelH += p.dx;
      }
      p.held = mouse_down_[0];
      changed_button |= is_button;
    } else if (e.kind == InputEvent::Kind::Key) {
      int sc = static_cast<int>(e.key.scancode);
      if (sc > 0 && sc < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[sc] = e.key.down;
      io.KeyCtrl = (e.key.mods & KMOD_CTRL) != 0;
      io.KeyShift = (e.key.mods & KMOD_SHIFT) != 0;
      io.KeyAlt = (e.key.mods & KMOD_ALT) != 0;
      changed_key = true;
    } else if (e.kind == InputEvent::Kind::Text) {
      io.AddInputCharactersUTF8(e.text.c_str());
    }
    handle(e);
  }
}

// Headless frames all last fixed_dt, so a script does not depend on the machine's speed. With a
// window the first frame has nothing to measure against and counts as 1/60 second; a stall of 2
// seconds is passed on as 0.25.
void App::frame() {
  double dt = config_.fixed_dt;
  if (!config_.headless) {
    uint64_t now = SDL_GetPerformanceCounter();
    dt = static_cast<double>(now - last_counter_) / SDL_GetPerformanceFrequency();
    last_counter_ = now;
    if (frames_ == 0 || dt <= 0) dt = 1.0 / 60;
    dt = std::min(dt, 0.25);  // a stall (dragging the window) is not a jump in animations
  }
  frame(dt);
}

void App::frame(double dt) {
  if (!renderer_) return;
  ImGui::SetCurrentContext(imgui_);
  in_frame_ = true;
  dt = std::max(0.0, dt);
  last_dt_ = dt;

  if (window_) {
    poll_window_events();
  } else {
    if (config_.settle_work && deferred_.work_in_flight() > 0)
      deferred_.settle(std::chrono::seconds(30));
    feed_injected();
  }

  ImGuiIO& io = ImGui::GetIO();
  // Checked after the input, since handle() may just have asked for new glyphs, and before
  // NewFrame(), because ImGui locks the atlas from there until Render().
  if (fonts::atlas_dirty()) {
    // New glyphs were asked for: rebuild between frames, and let the backend remake its texture.
    font_status_ = fonts::rebuild_atlas();
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
  }
  ImGui_ImplSDLRenderer_NewFrame();
  if (imgui_sdl_) {
    ImGui_ImplSDL2_NewFrame();
    // The backend reads the global mouse state, which an X server driven by XTEST (Xvfb) only
    // refreshes at button changes, so drags froze there. The window's own motion events are
    // right everywhere, also outside it while a held button grabs the pointer.
    if (window_pointer_ && (ImGui::IsMousePosValid(&io.MousePos) || io.MouseDown[0]))
      io.MousePos = ImVec2(mouse_x_, mouse_y_);
  } else {
    // The SDL backend would poll a real mouse; headless, the injected pointer is the mouse.
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui takes -FLT_MAX to mean there is no mouse, so nothing is hovered until an injected
    // event gives a position.
    io.MousePos = mouse_x_ < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(mouse_x_, mouse_y_);
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = mouse_down_[i];
  }
  // ImGui asserts that its time step is above zero. With a dt of 0 it gets 0.0001, while the
  // hooks, timers, tweens and screen get the real 0.
  io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
  ImGui::NewFrame();

  for (size_t i = 0; i < hooks_.size(); ++i) hooks_[i](dt);
  timers_.step(dt);
  tweens_.step(dt);
  if (screen_) {
    screen_->process(dt);
    screen_->gui();
  }
  ImGui::Render();

  // Tells screenshot_now() whether the target already shows this frame. Headless frames usually
  // skip drawing, and a capture then has to draw first.
  drawn_ = false;
  if (window_ || config_.draw_every_frame) render();
  if (window_) {
    // screenshot() returned true when it queued this path, so a failure here can only be logged.
    if (!pending_shot_.empty()) {
      std::string err;
      if (!screenshot_now(pending_shot_, &err)) SDL_Log("%s", err.c_str());
      pending_shot_.clear();
    }
    SDL_RenderPresent(renderer_);
  }

  // Still inside the frame, so a set_screen() from a deferred call waits for the switch further
  // down.
  deferred_.run();

  // Soft keyboard on touch devices follows the text fields.
  if (window_ && io.WantTextInput != text_input_on_) {
    text_input_on_ = io.WantTextInput;
    if (text_input_on_)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }

  in_frame_ = false;
  apply_pending_screen();
  retired_.clear();

  ++frames_;
  time_ += dt;
  fps_acc_time_ += dt;
  ++fps_acc_frames_;
  // The rate is averaged over at least half a second: 30 frames in 0.5 seconds report 60. Between
  // updates fps() keeps the last value.
  if (fps_acc_time_ >= 0.5) {
    fps_ = fps_acc_frames_ / fps_acc_time_;
    fps_acc_time_ = 0;
    fps_acc_frames_ = 0;
  }
}

int App::run() {
  while (!quit_ && renderer_) {
    uint64_t start = SDL_GetPerformanceCounter();
    frame();
    // A hidden window's present may not wait for vsync: do not spin while minimised.
    if (window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) {
      SDL_Delay(16);
      continue;
    }
    if (!config_.vsync && config_.max_fps > 0 && !config_.headless) {
      double spent =
          static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
      // At a limit of 100 frames per second the budget is 10 ms; a frame that took 3.4 ms leaves
      // 6.6, and the cast makes that a sleep of 6 whole milliseconds.
      double budget = 1.0 / config_.max_fps;
      if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000));
    }
  }
  return exit_code_;
}

// Draws without presenting, so the pixels can still be read. The target is set back to the default
// first in case a texture was left bound.
void App::render() {
  ImGui::SetCurrentContext(imgui_);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (screen_) screen_->draw(renderer_);
  // The widgets' draw data stays valid from Render() until the next NewFrame().
  if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplSDLRenderer_RenderDrawData(data);
  drawn_ = true;
}

bool App::screenshot_now(const std::string& png_path, std::string* error) {
  if (!drawn_) render();
  SurfacePtr s = read_renderer(renderer_, error);
  return s && write_png(s.get(), png_path, error);
}

// With a window, true means only that the capture is queued, and another request before the next
// frame replaces the path. Headless, the file is written at once and the result is the real one.
bool App::screenshot(const std::string& png_path, std::string* error) {
  if (!renderer_) {
    if (error) *error = "no screen to capture";
    return false;
  }
  if (window_) {
    // A presented back buffer is undefined: capture during the next frame, before present.
    pending_shot_ = png_path;
    return true;
  }
  return screenshot_now(png_path, error);
}

}  // namespace platform
