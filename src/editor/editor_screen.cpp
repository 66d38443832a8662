/*
 * Runs the chart editor's screen: it loads a chart into the preview, builds the editing model over
 * that scene, then the panels over both. Each frame, process advances the model and the preview
 * and caches what the timelines show; draw and gui then paint from those caches and from the
 * rectangles lay_out computed. Pointer events pass the held panel, the pop-ups and the widgets
 * before they reach a timeline or the time-skip column. The chart's time is the global
 * Game.current_time, and undo goes through the global UndoRedoManager, so both are shared with
 * code outside this class.
 */
#include "editor/editor_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "audio_aids/aid_settings.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/line_manager_view.h"
#include "editor/panel_bottom_view.h"
#include "editor/panel_frame.h"
#include "editor/panel_left_view.h"
#include "editor/panel_right_view.h"
#include "platform/fonts.h"
#include "play/mixer_audio.h"
#include "shell/message_overlay.h"
#include "shell/services.h"
#include "shell/shell_screen.h"
#include "shell/ui.h"

namespace editor {

namespace {

// [SECTION] Texts and looks.

constexpr const char* kResetTip =
    "重新从谱面文件夹读取谱面？\n上次保存之后的所有修改都会丢失，撤销记录也会清空。";
constexpr const char* kExitTip = "退出编辑器，回到谱面列表？\n上次保存之后的修改不会保存。";
constexpr const char* kUnsaved = "有尚未保存的修改！\n";

const bool kTexts = platform::fonts::add_display_text(
    std::string(kResetTip) + kExitTip + kUnsaved +
    "播放暂停添加删除选择保存重置退出撤销重做判定线事件层扩展层线层"
    "横向纵向角度透明度速度缩放颜色文字Are You Sure?YESNO"
    "TapHoldFlickDragXY<>0123456789/"
    "复制粘贴确认取消已个按键，事件到剪切板请先或通道不在当前层中未被位置超出时间范围");

// A static inside a function is built on first use, so a maker can be set at any point of
// start-up. While it is empty, leaving the editor quits the program.
ScreenMaker& exit_screen() {
  static ScreenMaker maker;
  return maker;
}

// Colours as the timelines use them.
constexpr ImU32 kBeatLine = IM_COL32(255, 0, 0, 255);
constexpr ImU32 kStepLine = IM_COL32(0, 255, 0, 255);
constexpr ImU32 kNowLine = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kLaneLine = IM_COL32(255, 255, 132, 255);
constexpr ImU32 kSelected = IM_COL32(173, 255, 47, 255);  // green-yellow
constexpr ImU32 kPlain = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kGhost = IM_COL32(255, 255, 255, 153);
constexpr ImU32 kBox = IM_COL32(127, 255, 212, 128);  // aquamarine at half
constexpr ImU32 kBackdrop = IM_COL32(8, 8, 14, 150);

const char* channel_label(core::Channel c) {
  switch (c) {
    case core::Channel::x:
      return "X";
    case core::Channel::y:
      return "Y";
    case core::Channel::rotate:
      return "角度";
    case core::Channel::alpha:
      return "透明度";
    case core::Channel::undivided_speed:
      return "速度";
    case core::Channel::scale_x:
      return "横向缩放";
    case core::Channel::scale_y:
      return "纵向缩放";
    case core::Channel::color:
      return "颜色";
    case core::Channel::text:
      return "文字";
    default:
      return "";
  }
}

// Width of a grid label column beside a strip, in timeline pixels.
constexpr double kLabelColumn = 120;

// The right and bottom edges are left out, so a point on the border of two touching areas belongs
// to one of them.
bool inside(const play::Rect& r, double x, double y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

shell::Texture icon(const std::string& name) {
  // An empty texture is a normal answer here; draw_timeline tests for it and paints a plain bar
  // instead.
  if (!shell::services().texture) return {};
  return shell::services().texture(Path.assets_dir + name);
}

}  // namespace

shell::Texture editor_icon(const std::string& path) {
  const std::string prefix = "assets/";
  // icon adds the assets folder itself, so "assets/images/event.png" is cut to "images/event.png"
  // first.
  return icon(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
}

void set_exit_screen(ScreenMaker maker) { exit_screen() = std::move(maker); }

// The stored callback keeps a plain pointer to the app, which therefore has to outlive the
// service. The chart is opened before the screen is switched, and enter then finds it already
// open.
void wire_edit_chart(platform::App& app) {
  platform::App* a = &app;
  shell::services().edit_chart = [a](const std::string& folder) {
    auto screen = std::make_unique<EditorScreen>(folder);
    // The library stays when the chart cannot be read; the message says why.
    if (!screen->open()) return;
    a->set_screen(std::move(screen));
  };
}

// [SECTION] Opening and leaving.

EditorScreen::EditorScreen(std::string chart_dir, play::PlayAudio audio)
    : chart_dir_(std::move(chart_dir)), preview_(std::move(audio)) {
  (void)kTexts;
}

EditorScreen::~EditorScreen() {
  // The panels go first, then the model, before the scene it points into.
  line_manager_.reset();
  // The order runs against the order of building in open: each object goes before the ones it
  // holds references to.
  right_.reset();
  bottom_.reset();
  left_.reset();
  workspace_.reset();
  events_.reset();
  notes_.reset();
  clip_.reset();
  road_.reset();
  state_.reset();
}

bool EditorScreen::open() {
  // Loading is tried once per screen; later calls just report how it went.
  if (opened_) return !failed();
  opened_ = true;
  // On failure the model and panels stay null, which is why process, pointer and key test
  // workspace_ before they do anything.
  if (!preview_.open(chart_dir_)) return false;
  core::PlayScene& scene = preview_.scene();
  state_ = std::make_unique<EditorState>(scene);
  road_ = std::make_unique<NoteEventManager>(*state_);
  notes_ = std::make_unique<NoteShower>(*road_);
  events_ = std::make_unique<EventShower>(*road_);
  events_->beat_text_pos_right = true;
  clip_ = std::make_unique<ClipBoardManager>(*state_, *road_);
  // Both timelines draw the clipboard's faint copies while a paste waits for its time.
  clip_->paste_mode_changed = [this](bool on) { notes_->pasting = events_->pasting = on; };
  for (Shower* s : {static_cast<Shower*>(notes_.get()), static_cast<Shower*>(events_.get())})
    s->stop_playback = [this] { stop_playback(); };
  // Calls handed over by the workspace are queued on the app, so they do not run in the middle of
  // the code that made them; with no app attached they run at once.
  workspace_ = std::make_unique<Workspace>(scene, *state_, ::UndoRedoManager,
                                           [this](std::function<void()> call) {
                                             if (app())
                                               app()->deferred().post(std::move(call));
                                             else
                                               call();
                                           });
  workspace_->view_size_changed = [this](double v) { view_size_changed(v); };
  // The layout needs this ratio before the first lay_out, so it starts from the value the chart
  // brings.
  preview_value_ = scene.view_size;
  chart_end_ = chart_end();
  // The panels receive this screen itself, so they come after the model they can reach through it.
  left_ = std::make_unique<PanelLeft>(*this);
  bottom_ = std::make_unique<PanelBottom>(*this);
  right_ = std::make_unique<PanelRight>(*this);
  line_manager_ = std::make_unique<LineManagerView>(*this);
  // The preview starts its song on loading; the editor keeps it still until play is pressed.
  if (core::SongClock* clock = preview_.audio().clock.get()) clock->set_paused(true);
  return true;
}

// The latest end of a note or event, in seconds; 0 for an empty chart. It stands in for the song's
// length when there is no song.
double EditorScreen::chart_end() const {
  double end = 0;
  const core::PlayScene& ps = preview_.scene();
  for (const auto& n : ps.notes_list) end = std::max(end, n->end_time_second);
  for (const auto& l : ps.lines_list)
    for (int i = 0; i <= static_cast<int>(l->event_layers.size()); ++i) {
      // The last round stands for the extended layer: with 4 event layers, i runs from 0 to 4 and
      // 4 picks the extended one.
      const core::EventLayer* layer =
          i == static_cast<int>(l->event_layers.size()) ? l->extended.get() : l->layer(i);
      if (!layer) continue;
      for (const core::EventManager& c : layer->channels())
        if (!c.list.empty() && c.type != core::Channel::speed)
          end = std::max(end, c.list.back()->end_time_second.get());
    }
  return end;
}

// A screen from the library arrives already opened, while one made by a reset is opened here,
// after the scale and style are set.
void EditorScreen::enter() {
  shell::wire_platform_services(*app());
  shell::ui::set_scale(app()->ui_scale());
  shell::ui::apply_style();
  if (!opened_ && !open()) {
    // A reset on a folder that no longer reads: back where the editor came from.
    if (exit_screen())
      app()->set_screen(exit_screen()());
    else
      app()->quit(1);
    return;
  }
  // Code that reads the scene through Game has to see this screen's scene, not that of the screen
  // before it.
  if (preview_.has_scene()) Game.PS = &preview_.scene();
  lay_out(app()->width(), app()->height());
}

// The held handle belongs to a panel of this screen, so the pointer is dropped here instead of
// waiting for a release that may not arrive.
void EditorScreen::leave() {
  held_panel_ = nullptr;
  stop_playback();
  popups_.clear();
}

// [SECTION] Layout.

void EditorScreen::view_size_changed(double value) {
  // The layout divides by this ratio, so zero, negative and non-finite values are turned away and
  // the old one stays.
  if (!std::isfinite(value) || value <= 0) return;
  preview_value_ = value;
  if (app()) lay_out(app()->width(), app()->height());
}

// Works from the outside in: preview, bar, panels, then the strips in what is left. A window
// without area is ignored, so the last usable layout stays.
void EditorScreen::lay_out(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const double W = width, H = height;
  const double s = shell::ui::scale();
  EditorLayout& L = layout_;
  // The preview: value x 1080 by 1080, scaled to fit, centred across, at the top.
  const double sub_w = preview_value_ * 1080, sub_h = 1080;
  // With a value of 1.5 in a 1920 by 1080 window the preview is 1620 by 1080, k is 1 and it starts
  // at x = 150.
  const double k = std::min(W / sub_w, H / sub_h);
  L.preview = {(W - sub_w * k) / 2, 0, sub_w * k, sub_h * k};
  preview_.place(L.preview);

  // Until the bar has been drawn once its height is a guess of one row plus padding; gui stores
  // the real height and lays out again.
  const double bar_h =
      bar_height_ > 0 ? bar_height_ : ui::row_height() + 2 * ImGui::GetStyle().WindowPadding.y;
  L.bar = {0, H - bar_h, W, bar_h};
  // Timeline sizes are thought of at 1920 by 1080, so a 1280 by 720 window gives 0.667. The floor
  // keeps the divisions by this scale finite.
  L.strip_scale = std::max(0.25, std::min(W / 1920, H / 1080));
  const double u = L.strip_scale;
  const double gap = 8 * s;
  // A tall window (a phone held upright): the preview on top, the timelines under it, the two
  // panels side by side above the bar. Otherwise the panels flank the timelines.
  L.portrait = H > W * 1.15;
  double top, bottom, x0, x1;
  if (L.portrait) {
    const double room = std::max(100.0, H - bar_h - L.preview.h);
    // The lower bound is itself capped at half the room, so it stays below the upper one, as
    // std::clamp requires.
    const double panels_h = std::clamp(room * 0.5, std::min(room * 0.5, 260 * s), room * 0.6);
    const double py = H - bar_h - panels_h;
    L.left_panel = {0, py, W / 2, panels_h};
    L.right_panel = {W / 2, py, W / 2, panels_h};
    top = L.preview.h;
    bottom = py - gap;
    x0 = 0;
    x1 = W;
  } else {
    // On a window 1000 pixels wide at scale 1, 0.19 of the width is 190 and is raised to 250; at
    // 600 pixels the minimum itself is capped, giving 180.
    const double left_w = std::clamp(0.19 * W, std::min(250 * s, 0.3 * W), 0.3 * W);
    const double right_w = std::clamp(0.23 * W, std::min(300 * s, 0.34 * W), 0.34 * W);
    L.left_panel = {0, 0, left_w, H - bar_h};
    L.right_panel = {W - right_w, 0, right_w, H - bar_h};
    top = 0;
    bottom = H - bar_h - gap / 2;
    x0 = left_w + gap;
    x1 = W - right_w - gap;
  }
  const double h = std::max(50.0, bottom - top);
  // Grid labels stand beside the strips, in their own columns.
  const double label = kLabelColumn * u;
  const double skip_w = std::max(40.0, 44 * s);
  const double between = 0.012 * W;
  // What the two strips share once both label columns, the time-skip column and the gap are taken
  // off; the notes get 58 percent of it.
  const double strips = std::max(160.0, x1 - x0 - 2 * label - skip_w - between);
  double note_w = strips * 0.58, event_w = strips - note_w;
  if (!show_events_) note_w = strips + between + label, event_w = 0;
  if (!show_notes_) event_w = strips + between + label, note_w = 0;
  L.note_timeline = {x0 + label, top, note_w, h};
  const double ex = show_notes_ ? L.note_timeline.x + note_w + between : x0;
  L.event_timeline = {ex, top, event_w, h};
  L.time_skip = {std::max(L.event_timeline.x + event_w, L.note_timeline.x + note_w) + label, top,
                 skip_w, h};
  left_->unit = L.left_panel.w / PanelLeft::kHideDistance;

  // The timelines work in their own pixels, so screen sizes are divided by the strip scale: a
  // strip 400 pixels wide at scale 0.5 is 800 wide to its model. Drawing multiplies by the same
  // scale and input divides by it.
  notes_->width = std::max(1.0, L.note_timeline.w / u);
  notes_->height = L.note_timeline.h / u;
  events_->width = std::max(1.0, L.event_timeline.w / u);
  events_->height = L.event_timeline.h / u;
}

void EditorScreen::show_timelines(bool notes, bool events) {
  show_notes_ = notes;
  show_events_ = events;
  if (app()) lay_out(app()->width(), app()->height());
}

// [SECTION] Frame.

bool EditorScreen::playing() const {
  // False as well when there is no clock or no loaded song, so callers need no check of their own.
  const core::SongClock* clock = preview_.audio().clock.get();
  return clock && clock->loaded() && !clock->paused();
}

void EditorScreen::stop_playback() {
  if (core::SongClock* clock = preview_.audio().clock.get()) clock->set_paused(true);
}

// Pauses when the song runs; otherwise moves it to the chart's time first. The offset is divided
// by 1000 before it is added: chart time 10 with an offset of 200 seeks to 10.2, and a negative
// result becomes 0.
void EditorScreen::play_toggle() {
  core::SongClock* clock = preview_.audio().clock.get();
  if (!clock || !clock->loaded()) {
    DebugLayer.add_text("没有可以播放的音乐", "warn");
    return;
  }
  if (!clock->paused()) {
    clock->set_paused(true);
    return;
  }
  // The inverse of the clock's formula at pitch 1: the song resumes where the chart stands.
  clock->seek(std::max(0.0, Game.current_time + preview_.scene().offset / 1000));
  clock->set_paused(false);
}

// Asking for the state it is already in does not toggle, so a caller can repeat the request
// without starting or stopping the song by mistake.
void EditorScreen::set_playing(bool on) {
  if (on != playing()) {
    play_toggle();
    return;
  }
  // Released while already still: the song still stands where the editor's clock does.
  if (!on)
    if (core::SongClock* clock = preview_.audio().clock.get())
      clock->seek(std::max(0.0, Game.current_time + preview_.scene().offset / 1000));
}

void EditorScreen::set_song_speed(double rate) {
  if (!std::isfinite(rate) || rate <= 0) return;
  if (core::SongClock* clock = preview_.audio().clock.get()) clock->set_pitch(rate);
}

double EditorScreen::song_length() const {
  const core::SongClock* clock = preview_.audio().clock.get();
  // A song that is missing, not loaded or of zero length falls through to the chart's own end.
  if (clock && clock->loaded() && clock->length() > 0) return clock->length();
  return chart_end_;
}

// The order matters: the workspace moves first, the preview and both timelines follow, and the
// lists to draw are gathered last, from the state of this frame.
void EditorScreen::process(double dt) {
  dt_ = dt;
  if (failed() || !workspace_) return;
  if (app()) preview_.hud().set_fps(app()->fps());
  // One frame's wait, so the preview and the screen have set themselves up.
  if (++frames_ == 2) {
    workspace_->open(preview_.audio().clock.get());
    bottom_->change_edit_thing(0);
    left_->open();
  }
  left_->advance(dt);
  popups_.advance(dt);
  // Read once, so the workspace gets a single answer about the song for this frame.
  const bool song = playing();
  if (workspace_->opened()) workspace_->advance(dt, song);
  preview_.update(dt);
  const core::SongClock* clock = preview_.audio().clock.get();
  const double length = clock && clock->loaded() ? clock->length() : 0;
  // Notes added during editing can push the end later; it does not shrink when they are removed.
  if (!preview_.scene().notes_list.empty())
    chart_end_ = std::max(chart_end_, preview_.scene().notes_list.back()->end_time_second);
  for (Shower* s : {static_cast<Shower*>(notes_.get()), static_cast<Shower*>(events_.get())}) {
    // Without a song the grid runs to the chart's last time.
    s->grid_end = length > 0 ? length : std::max(chart_end_, 1.0);
    s->advance(dt);
  }
  build_timelines();
  song_aids_frame();
}

// Fills the lists draw_timeline paints from, so painting asks the model for no grid or item lists
// of its own.
void EditorScreen::build_timelines() {
  notes_->grid(note_draw_.grid);
  notes_->visible_notes(note_draw_.items);
  notes_->ghosts(note_draw_.ghosts);
  events_->grid(event_draw_.grid);
  events_->visible_events(event_draw_.items);
  events_->ghosts(event_draw_.ghosts);
}

void EditorScreen::draw(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  preview_.draw(renderer);
}

void EditorScreen::gui() {
  shell::ui::new_frame_rects();
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  preview_.draw_texts(bg);
  // An open tool with its own overlay takes the place of the timelines and panels, while the
  // preview's texts and the pop-ups are still drawn.
  if (!failed() && notes_ && tool_open && tool_overlay) {
    tool_overlay();
  } else if (!failed() && notes_) {
    // The strips go to ImGui's background list, so panel windows cover them where they overlap.
    if (show_notes_) draw_timeline(*notes_, layout_.note_timeline, note_draw_, true);
    if (show_events_) draw_timeline(*events_, layout_.event_timeline, event_draw_, false);
    draw_time_skip();
    // Messages stand over the timelines' top, clear of the panels' controls.
    shell::set_message_top(float(layout_.preview.y));
    shell::set_message_right(
        float(layout_.portrait ? layout_.preview.x + layout_.preview.w : layout_.right_panel.x));
    left_->gui(layout_.left_panel);
    right_->gui(layout_.right_panel);
    bottom_->gui(layout_.bar);
    // The timelines and panels stand above the bar as it was drawn.
    if (std::abs(bottom_->height() - bar_height_) > 0.5) {
      bar_height_ = bottom_->height();
      if (app()) lay_out(app()->width(), app()->height());
    }
    line_manager_->gui();
  }
  popups_.draw();
}

// [SECTION] Drawing.

void EditorScreen::draw_timeline(const Shower& s, const play::Rect& r, const StripDraw& d,
                                 bool notes) {
  // Later calls cover earlier ones: backdrop, waveform, grid, notes or events, faint copies, the
  // current-time line and last the selection box.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const float u = float(layout_.strip_scale);
  const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.w), y1 = float(r.y + r.h);
  // From timeline pixels to the screen: with the strip at x = 400 and scale 0.5, a timeline x of
  // 100 lands on 450.
  auto X = [&](double x) { return float(r.x + x * u); };
  auto Y = [&](double y) { return float(r.y + y * u); };
  ImFont* font = platform::fonts::ui_font();
  const float label_size = float(Shower::label_font_size * u);

  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kBackdrop);
  if (notes) waveform_.draw(dl, {x0, y0, x1 - x0, y1 - y0}, s, u, song_offset());
  // Grid labels stand beside the strip, so only their own column clips them.
  const float lw = float(kLabelColumn * u);
  const float lx0 = s.beat_text_pos_right ? x1 : x0 - lw;
  dl->PushClipRect(ImVec2(lx0, y0), ImVec2(lx0 + lw, y1), true);
  for (const GridLine& g : d.grid) {
    // Without a font the labels are left out, but the grid lines below are still drawn.
    if (!font) break;
    const ImVec2 ext = font->CalcTextSizeA(label_size, FLT_MAX, 0, g.label.c_str());
    // Labels on the left are set back by their own width, so their right ends line up at an even
    // distance from the strip.
    const float lx = s.beat_text_pos_right ? x1 + float(20 * u) : x0 - float(20 * u) - ext.x;
    dl->AddText(font, label_size, ImVec2(lx, Y(g.y + 8) - ext.y), g.whole ? kBeatLine : kStepLine,
                g.label.c_str());
  }
  dl->PopClipRect();

  // Notes and bars partly outside the visible time are cut at the strip's edge instead of running
  // over what lies around it.
  dl->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), true);
  const float line_w = std::max(1.f, 2 * u);
  for (const GridLine& g : d.grid)
    dl->AddLine(ImVec2(x0, Y(g.y)), ImVec2(x1, Y(g.y)), g.whole ? kBeatLine : kStepLine, line_w);
  if (notes) {
    for (int i = 0; i < notes_->vline_number; ++i) {
      const float x = X(notes_->lane_x(i));
      dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), kLaneLine, std::max(1.f, u));
    }
  } else if (font) {
    // The column heads name the channels of the layer shown.
    const std::vector<core::Channel> types = events_->type_list();
    const std::vector<double> centres =
        EventShower::get_division_centers(events_->width, int(types.size()));
    const float size = float(24 * u);
    for (std::size_t i = 0; i < types.size(); ++i) {
      const char* name = channel_label(types[i]);
      const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0, name);
      const float cx = X(centres[i]);
      dl->AddRectFilled(ImVec2(cx - ext.x / 2 - 6, y0 + 4),
                        ImVec2(cx + ext.x / 2 + 6, y0 + 8 + ext.y), IM_COL32(0, 0, 0, 170), 4);
      dl->AddText(font, size, ImVec2(cx - ext.x / 2, y0 + 6), IM_COL32(255, 255, 255, 230), name);
    }
  }
  // The position is the item's icon number: 0 for events, then the note types 1 to 4 in the same
  // order as the number keys in key.
  shell::Texture tex[5] = {icon("images/event.png"), icon("images/ui/editor/click.png"),
                           icon("images/ui/editor/hold.png"), icon("images/ui/editor/flick.png"),
                           icon("images/ui/editor/drag.png")};
  // Bars wider than their column would run together into one light band over the preview:
  // each keeps a margin inside its column (touches still take the full 80 px).
  double bar_w = EventShower::event_width;
  // A strip 300 timeline pixels wide with five channels allows 48 per bar; the smaller of this and
  // the usual width is taken.
  if (!notes && !events_->type_list().empty())
    bar_w = std::min(bar_w, 0.8 * events_->width / double(events_->type_list().size()));
  auto item = [&](const TimelineItem& it) {
    // A copy, so narrowing the bar changes the picture but not the rectangle in the list. Going
    // from 80 to 48 wide moves x by 16 and keeps the centre.
    ShowerRect rc = it.rect;
    if (!notes && rc.w > bar_w) {
      rc.x += (rc.w - bar_w) / 2;
      rc.w = bar_w;
    }
    const ImVec2 a(X(rc.x), Y(rc.y)), b(X(rc.right()), Y(rc.bottom()));
    // A faint copy keeps its ghost colour even when it is also marked as selected.
    const ImU32 c = it.ghost ? kGhost : it.selected ? kSelected : kPlain;
    const shell::Texture& t = tex[std::clamp(it.icon, 0, 4)];
    if (t)
      dl->AddImage(t.id, a, b, ImVec2(0, 0), ImVec2(1, 1), c);
    else
      dl->AddRectFilled(a, b, c, 3);
  };
  // The picture sizes go back to the note timeline as soon as each texture is there; until then it
  // keeps the sizes it has.
  if (notes)
    for (int k = 1; k <= 4; ++k)
      if (tex[k] && tex[k].width > 0) {
        notes_->icon_w[k] = tex[k].width;
        notes_->icon_h[k] = tex[k].height;
      }
  for (const TimelineItem& it : d.items) item(it);
  for (const TimelineItem& it : d.ghosts) item(it);
  // Drawn after the items, so a note or bar cannot hide where the chart stands.
  const float now_y = Y(s.now_line_y());
  dl->AddLine(ImVec2(x0, now_y), ImVec2(x1, now_y), kNowLine, std::max(2.f, 5 * u));
  // The box may exist without being visible, so both are tested before it is read.
  if (s.drag_box && s.drag_box_visible) {
    const ShowerRect& bx = *s.drag_box;
    dl->AddRectFilled(ImVec2(X(bx.x), Y(bx.y)), ImVec2(X(bx.right()), Y(bx.bottom())), kBox);
  }
  dl->PopClipRect();
}

void EditorScreen::draw_time_skip() {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const play::Rect& r = layout_.time_skip;
  const float cx = float(r.cx()), cy = float(r.cy());
  dl->AddRectFilled(ImVec2(float(r.x), float(r.y)), ImVec2(float(r.x + r.w), float(r.y + r.h)),
                    IM_COL32(20, 20, 30, 170), 8);
  dl->AddLine(ImVec2(float(r.x + 6), cy), ImVec2(float(r.x + r.w - 6), cy),
              IM_COL32(255, 255, 255, 80), 2);
  // The offset is in screen pixels from the middle of the column, the same measure route_pointer
  // passes to hold: -50 puts the handle 50 pixels above the centre.
  const float hy = cy + float(workspace_->time_skip.offset);
  const float hw = float(r.w) / 2 - 4, hh = std::max(14.f, float(r.w) * 0.45f);
  dl->AddRectFilled(
      ImVec2(cx - hw, hy - hh), ImVec2(cx + hw, hy + hh),
      workspace_->time_skip.held ? IM_COL32(250, 234, 182, 255) : IM_COL32(250, 234, 182, 170), 6);
  (void)cx;
}

// [SECTION] Operations.

void EditorScreen::ask(const std::string& body, std::function<void()> yes) {
  // The action runs when the pop-up's yes button calls it. If the pop-up is not of the tip kind,
  // no action is attached and nothing happens.
  shell::PopUp* p = popups_.make_pop_up("tip", "Are You Sure?", "YES", "NO");
  if (auto* tip = dynamic_cast<shell::TipPopUp*>(p)) {
    // The note about unsaved changes is decided when the question opens, not when it is answered.
    tip->body_text = (workspace_ && workspace_->unsaved_changes() ? kUnsaved : "") + body;
    tip->ok_button.push_back(std::move(yes));
  }
}

void EditorScreen::save_nvo() {
  if (workspace_) workspace_->save_nvo();
}

void EditorScreen::reset_editor() {
  ask(kResetTip, [this] {
    if (!app()) return;
    // The audio is taken before this screen is replaced and handed to the new one. The new screen
    // is not opened here; its enter does that.
    play::PlayAudio audio = preview_.audio();
    app()->set_screen(std::make_unique<EditorScreen>(chart_dir_, audio));
  });
}

void EditorScreen::exit_editor() {
  ask(kExitTip, [this] {
    if (!app()) return;
    stop_playback();
    if (exit_screen())
      app()->set_screen(exit_screen()());
    else
      app()->quit(0);
  });
}

// The leading colons pick the global object, the same one open gave to the workspace.
void EditorScreen::undo() { ::UndoRedoManager.undo(); }
void EditorScreen::redo() { ::UndoRedoManager.redo(); }

void EditorScreen::delete_selection() {
  if (!state_) return;
  // Both selections are copied first, so removing items cannot change the list that is being
  // worked through.
  std::vector<core::NotePtr> notes = state_->editing_note();
  if (!notes.empty())
    if (core::JudgeLine* line = state_->get_current_line()) road_->remove_note(notes, *line);
  std::vector<core::EventPtr> events = state_->editing_event();
  if (!events.empty()) road_->remove_event(events, *state_->get_current_event_layer());
}

// Moves the chart's time along the grid, counted in steps of 1/n beat. With n = 4, beat 2 and 3/4
// is q = 11; one step up gives 12, which is beat 3 exactly.
void EditorScreen::step_clock(int steps) {
  if (!notes_ || steps == 0) return;
  stop_playback();
  const int n = std::max(1, state_->sub_section_num);
  const core::BeatTime g = notes_->beat_at_or_before(Game.current_time);
  const double on = core::Tools::array_beat_to_second(g);
  // From a grid line one step each way; from between two, the first step lands on the one below.
  long long q = static_cast<long long>(g.whole) * n + g.num;
  // The small tolerance keeps a time that differs from its grid line by rounding alone from
  // counting as between two lines.
  if (steps < 0 && on < Game.current_time - 1e-9) ++steps;
  q += steps;
  // Rounds down for negative q too: q = -1 with n = 4 gives whole -1 and a remainder of 3, where
  // plain division would give 0 and a negative numerator.
  const long long whole = q >= 0 ? q / n : -((-q + n - 1) / n);
  const core::BeatTime t(int(whole), int(q - whole * n), n);
  // Steps before the start of the chart end at 0.
  Game.current_time = std::max(0.0, core::Tools::array_beat_to_second(t));
}

void EditorScreen::change_edit_line(int line) {
  if (state_) state_->change_edit_line(line);
}

void EditorScreen::change_edit_event_layer(int layer) {
  if (state_) state_->change_edit_event_layer(layer);
}

// [SECTION] Input.

Shower* EditorScreen::shower_at(double x, double y, play::Rect* rect) {
  // *rect is written just when a strip is hit, so callers must not read it after a null result. A
  // hidden timeline cannot be hit, whatever its rectangle says.
  if (show_notes_ && inside(layout_.note_timeline, x, y)) {
    *rect = layout_.note_timeline;
    return notes_.get();
  }
  if (show_events_ && inside(layout_.event_timeline, x, y)) {
    *rect = layout_.event_timeline;
    return events_.get();
  }
  return nullptr;
}

void EditorScreen::route_pointer(const platform::PointerEvent& e) {
  using T = platform::PointerEvent::Type;
  const double u = layout_.strip_scale;
  if (e.type == T::Wheel) {
    play::Rect r;
    // A wheel event may come with negative coordinates; then the place of the last move decides
    // which timeline scrolls.
    const bool at = e.x >= 0 && e.y >= 0;
    if (Shower* s = shower_at(at ? e.x : mouse_x_, at ? e.y : mouse_y_, &r)) s->wheel(e.dy);
    return;
  }
  if (e.type == T::Move) {
    mouse_x_ = e.x;
    mouse_y_ = e.y;
  }
  // Presses and releases of other buttons end here; moves go on whatever their button says.
  if (e.button != 1 && e.type != T::Move) return;
  if (e.type == T::Press) {
    if (inside(layout_.time_skip, e.x, e.y)) {
      skip_held_ = true;
      workspace_->time_skip.hold(e.y - layout_.time_skip.cy());
      return;
    }
    // The rectangle is kept with the timeline for the whole gesture, so its moves and release are
    // measured from the same corner even if the layout changes meanwhile.
    active_ = shower_at(e.x, e.y, &active_rect_);
    if (active_) active_->press((e.x - active_rect_.x) / u, (e.y - active_rect_.y) / u);
    return;
  }
  if (e.type == T::Move) {
    if (skip_held_) {
      const play::Rect& r = layout_.time_skip;
      // The pointer may leave the column while it is held, so the offset is limited to half the
      // column's height either way.
      workspace_->time_skip.hold(std::clamp(e.y - r.cy(), -r.h / 2, r.h / 2));
      return;
    }
    if (active_)
      active_->move((e.x - active_rect_.x) / u, (e.y - active_rect_.y) / u, e.dx / u, e.dy / u);
    return;
  }
  if (e.type == T::Release) {
    if (skip_held_) {
      skip_held_ = false;
      workspace_->time_skip.release();
      return;
    }
    if (active_) active_->release((e.x - active_rect_.x) / u, (e.y - active_rect_.y) / u);
    // Ends the gesture; pointer also reads this to know whether a timeline still has a claim on
    // the events.
    active_ = nullptr;
  }
}

// Called when a panel's grip is taken. The handle is kept by address, so it has to live until the
// release or until leave drops it; lo and hi bound where it may go.
void EditorScreen::hold_panel(shell::MoveButton& handle, shell::MoveButton::Vec lo,
                              shell::MoveButton::Vec hi) {
  held_panel_ = &handle;
  held_from_ = handle.position();
  held_lo_ = lo;
  held_hi_ = hi;
}

void EditorScreen::move_held_panel(double x, double y) {
  // Measured from the press, so moves that came before the grip knew it was held still count.
  const float dx = float(x - press_x_), dy = float(y - press_y_);
  held_panel_->set_position({std::clamp(held_from_.x + dx, held_lo_.x, held_hi_.x),
                             std::clamp(held_from_.y + dy, held_lo_.y, held_hi_.y)});
}

void EditorScreen::pointer(const platform::PointerEvent& e) {
  if (failed() || !workspace_) return;
  using T = platform::PointerEvent::Type;
  // Noted before all the checks below, because a panel may report its grip later and
  // move_held_panel measures from this point.
  if (e.type == T::Press && e.button == 1) {
    press_x_ = e.x;
    press_y_ = e.y;
  }
  // A held panel takes moves and releases before the timelines can see them, while presses and
  // wheel turns go on to the checks below.
  if (held_panel_ && e.type != T::Wheel && e.type != T::Press) {
    if (e.type == T::Move || e.button == 1) move_held_panel(e.x, e.y);
    // The release ends it; so does a move with the button already up (a release lost
    // outside the window).
    if ((e.type == T::Release && e.button == 1) || (e.type == T::Move && !e.held))
      held_panel_ = nullptr;
    return;
  }
  // A gesture that began on a timeline keeps its moves and release, whatever the widgets say.
  const bool ours = active_ || skip_held_;
  // Pop-ups keep new gestures from starting but let one that is already running finish, so its
  // release is not lost.
  if (!ours && (popups_.any_visible() || popups_.blocking())) return;
  // Moves pass even when a widget has the pointer, which keeps the remembered mouse position
  // current for the wheel.
  if (!ours && e.gui_captured && (e.type == T::Press || e.type == T::Wheel)) return;
  route_pointer(e);
}

void EditorScreen::key(const platform::KeyEvent& e) {
  // Key releases have no meaning here, and an open tool switches off all the shortcuts below.
  if (!e.down || failed() || !workspace_ || tool_open) return;
  const bool ctrl = e.mods & KMOD_CTRL, shift = e.mods & KMOD_SHIFT;
  // Handled before the check for gui_captured, so it works while a widget has the keyboard; the
  // second key is Android's back button. It closes one thing at a time: a pop-up, then the line
  // manager, and then it asks about leaving.
  if (e.key == SDLK_ESCAPE || e.key == SDLK_AC_BACK) {
    if (e.repeat) return;
    if (popups_.escape() || popups_.any_visible()) return;
    if (line_manager_ && line_manager_->is_open()) {
      line_manager_->close();
      return;
    }
    exit_editor();
    return;
  }
  if (e.gui_captured || popups_.any_visible()) return;
  // Returns at the end whether or not a shortcut matched, so Ctrl with W or a number does not also
  // act as the plain key. Undo and redo repeat while held; save, copy and paste do not.
  if (ctrl) {
    if (e.repeat && e.key == SDLK_s) return;
    if (e.key == SDLK_s) save_nvo();
    if (e.key == SDLK_z && !shift) undo();
    if (e.key == SDLK_y || (e.key == SDLK_z && shift)) redo();
    if (e.key == SDLK_c && !e.repeat) clip_->copy_current();
    if (e.key == SDLK_v && !e.repeat) clip_->paste();
    return;
  }
  switch (e.key) {
    case SDLK_SPACE:
      if (!e.repeat) play_toggle();
      break;
    case SDLK_DELETE:
    case SDLK_BACKSPACE:
      if (!e.repeat) delete_selection();
      break;
    // The arrows ignore the repeat flag, so holding one keeps stepping through the grid.
    case SDLK_UP:
    case SDLK_RIGHT:
      step_clock(1);
      break;
    case SDLK_DOWN:
    case SDLK_LEFT:
      step_clock(-1);
      break;
    case SDLK_w:
      // Waveform, spectrum, nothing, round again.
      if (!e.repeat) cycle_song_view();
      break;
    // SDL's codes for the digits follow each other, so SDLK_3 minus SDLK_0 is 3.
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4: {
      // 1 tap, 2 hold, 3 flick, 4 drag, as the type numbers go.
      const int type = static_cast<int>(e.key - SDLK_0);
      state_->change_adding_type(type);
      break;
    }
    default:
      break;
  }
}

}  // namespace editor
