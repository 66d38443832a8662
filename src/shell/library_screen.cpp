/*
 * Draws the library window: a strip of tabs and, below it, the current page, or two pages while a
 * slide runs. build() reads the chart folders into bars_, and a worker thread then decodes their
 * pictures and posts each one back to be made into a texture. Button presses in the list are
 * remembered and carried out after the loop, because several of them call build() and replace
 * bars_. Work that could pull the page from under a running handler is posted to the app instead.
 * The song preview's state is shared by the new-chart page, the tab strip and leave().
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "packages/packages.h"
#include "platform/fonts.h"
#include "shell/shell_app.h"
#include "shell/ui.h"
#include "shell/video_export_popup.h"
#include "shell/versions_popup.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// Indexed by page number. PageStrip::kSettingsPage is 2, so the settings page has to stay third
// for press() to report leaving it.
const char* kPageNames[LibraryScreen::kPageCount] = {"谱面库", "新建谱面", "设置", "皮肤", "关于"};

bool song_extension_ok(const std::string& path) {
  // The song loader compares extensions exactly, so "MP3" is refused as it is when playing.
  auto dot = path.rfind('.');
  // The last dot counts: "a.b.ogg" gives "ogg". A folder named "x.mp3" passes the extension test
  // but fails is_regular_file().
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  std::error_code ec;
  return (ext == "wav" || ext == "mp3" || ext == "ogg") && fs::is_regular_file(path, ec);
}

std::string sort_caption(const std::string& sort) {
  std::string s = sort;
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// %g keeps six significant digits and drops trailing zeros: 3.0 shows as "3" and 0.25 as "0.25".
std::string value_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

LibraryScreen::LibraryScreen(ShellApp* app)
    : app_(app),
      bars_(std::make_shared<std::vector<ChartBar>>()),
      export_popup_(app),
      video_popup_(std::make_unique<VideoExportPopUp>(app)) {
  // Setting a file through either button ends in song_changed() or bg_changed(), which refresh the
  // form and the preview.
  song_button.default_text = "歌曲文件（mp3 / ogg / wav）";
  picture_button.default_text = "曲绘文件（png / jpg / webp / bmp）";
  song_button.text_changed = [this](const std::string& t) { song_changed(t); };
  picture_button.text_changed = [this](const std::string& t) { bg_changed(t); };
}

LibraryScreen::~LibraryScreen() { leave(); }

// Stops the picture worker and the song preview. The worker looks at its stop request between
// pictures, so join() waits for at most the one being decoded. Calling it again does nothing, as
// the thread is no longer joinable and song_loaded_ is false.
void LibraryScreen::leave() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
  if (services().song.available() && song_loaded_ && services().song.stop) services().song.stop();
  song_loaded_ = false;
}

// Doesn't check i; callers compare it with the list's size first. The names are joined without a
// separator, so charts_dir() has to end in one.
std::string LibraryScreen::folder_of(std::size_t i) const {
  return Path.charts_dir() + (*bars_)[i].entry.file;
}

// Rebuilds the whole screen from disk. The old worker is joined first, since start_worker()
// assigns worker_ anew. The strip, the new-chart form and both file buttons start over too, so
// after any rebuild the user is back on the chart list with an empty form.
void LibraryScreen::build() {
  leave();
  auto list = load_charts(Path.charts_dir());
  // A new vector rather than a cleared one: pictures already posted hold a weak pointer to the old
  // list, which expires here. Otherwise a picture for old bar 3 could land on whatever chart is
  // now third.
  bars_ = std::make_shared<std::vector<ChartBar>>();
  bars_->reserve(list.size());
  for (auto& e : list) {
    // Chart texts may hold characters the atlas lacks; they join it before the next frame.
    platform::fonts::request_text(e.name + e.artist_text + e.charter_text + e.illustrator_text);
    // Moves e, so the texts must be requested before this.
    bars_->push_back(ChartBar{std::move(e), {}, 0});
  }
  pages = PageStrip(kPageCount);
  skins.unload();
  form = NewChartForm{};
  song_button.text.clear();
  picture_button.text.clear();
  picture_preview_ = {};
  app_->popups().attach(&export_popup_);
  app_->popups().attach(video_popup_.get());
  app_->popups().register_kind("versions", [] { return std::make_unique<VersionsPopUp>(); });
  start_worker();
}

void LibraryScreen::show_repair_hint() {
  DebugLayer.add_text(kRepairHint, "warn");
  DebugLayer.add_text(kRepairHint, "");
  DebugLayer.add_text(kRepairHint, "error");
}

// Decodes the charts' pictures in the background, in list order. The thread works on its own copy
// of the paths and never touches bars_; an index in files is the same index in the list.
void LibraryScreen::start_worker() {
  // Starts as done, so the early return below leaves no work pending.
  worker_done_ = std::make_shared<bool>(true);
  if (!services().decode_image || !services().make_texture || bars_->empty()) return;
  std::vector<std::string> files;
  for (const auto& b : *bars_)
    files.push_back(Path.charts_dir() + b.entry.file + "/" + b.entry.illustration);
  // Weak, so a waiting task neither keeps an old list alive nor writes to one that was replaced.
  std::weak_ptr<std::vector<ChartBar>> target = bars_;
  *worker_done_ = false;
  std::weak_ptr<bool> done = worker_done_;
  auto decode = services().decode_image;
  ShellApp* app = app_;
  // Null when begin_work isn't set; the reset() at the thread's end is then harmless.
  std::shared_ptr<void> work = services().begin_work ? services().begin_work() : nullptr;
  // Mutable because the thread resets its captured work token.
  worker_ = std::jthread([files = std::move(files), target, decode, app, done,
                          work = std::move(work)](std::stop_token stop) mutable {
    for (std::size_t i = 0; i < files.size() && !stop.stop_requested(); ++i) {
      // The slow decoding happens on this thread, while the texture is made inside the posted
      // task.
      auto decoded = decode(files[i]);
      if (!decoded) continue;  // a broken picture leaves the bar empty
      // Restarting fade at 0 makes the picture fade in from the moment it arrives, not from when
      // the list was built.
      app->post([target, i, decoded] {
        auto bars = target.lock();
        if (!bars || i >= bars->size()) return;  // the list was rebuilt meanwhile
        (*bars)[i].picture = services().make_texture(decoded);
        (*bars)[i].fade = 0;
      });
    }
    // Posted after the pictures' tasks, and also when the loop was stopped early. A rebuild
    // replaces the flag, so a late task finds its own flag gone and leaves the new one alone.
    app->post([done] {
      if (auto d = done.lock()) *d = true;
    });
    work.reset();  // after the last post
  });
}

// Switches pages. press() refuses the current page and any press during a slide, and then nothing
// else here happens.
void LibraryScreen::press_page(int page) {
  bool left_settings = false;
  // Read before press(), which overwrites the current page.
  const int from = pages.current();
  if (!pages.press(page, &left_settings)) return;
  if (from == kNewChart && song_loaded_ && !song_paused_) {
    // The song preview belongs to its page: it waits there, paused, for the user's return.
    song_paused_ = true;
    SongPlayer& song = services().song;
    if (song.set_paused) song.set_paused(true);
  }
  // Options are written to disk when the settings page is left. A failed save is reported only if
  // there is a file path to name.
  if (left_settings && !Option.save_file() && !Option.file_path().empty())
    DebugLayer.add_text("无法保存设置文件: " + Option.file_path(), "error");
}

// The folder may have vanished since the list was read; then the list is rebuilt instead of
// starting the chart.
void LibraryScreen::play(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  if (!fs::is_directory(Path.current_chart)) {
    DebugLayer.add_text("找不到谱面文件夹: " + Path.current_chart, "error");
    build();
    return;
  }
  if (services().play_chart) services().play_chart(Path.current_chart);
}

// Only asks; the deletion runs in the OK handler.
void LibraryScreen::ask_delete(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  PopUp* p = app_->popups().make_pop_up("tip", "删除谱面", "确定", "取消");
  static_cast<TipPopUp*>(p)->body_text = "确定要删除谱面？";
  // Copied for the handler, since another action may change Path.current_chart before the user
  // answers.
  std::string folder = Path.current_chart;
  p->ok_button.push_back([this, folder] {
    auto r = delete_chart(folder);
    if (!r.ok) DebugLayer.add_text(r.message, r.type);
    // Rebuilt after a failure too, because a delete that stopped part-way may already have removed
    // data.json. Posting it lets the popup's handler return first.
    app_->post([this] { build(); });
  });
}

// Rebuilds at once instead of posting, which works because draw_charts() calls it after its loop.
void LibraryScreen::copy(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  auto r = copy_chart(Path.current_chart);
  if (!r.ok) DebugLayer.add_text(r.message, r.type);
  build();
}

// Opens the editor directly when offer_recovery() returns false; otherwise opening is left to the
// callback it was given.
void LibraryScreen::edit(std::size_t i) {
  if (i >= bars_->size() || !services().edit_chart) return;
  Path.current_chart = folder_of(i);
  const std::string folder = Path.current_chart;
  auto open = [this, folder] {
    app_->post([folder] {
      // Set again, as the current chart may have changed while the question was open.
      Path.current_chart = folder;
      services().edit_chart(folder);
    });
  };
  if (!offer_recovery(app_->popups(), folder, open)) services().edit_chart(folder);
}

// The cast relies on the "versions" kind that build() registers, so build() must have run before.
void LibraryScreen::open_versions(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  auto* p =
      static_cast<VersionsPopUp*>(app_->popups().make_pop_up("versions", "历史版本", "", "关闭"));
  p->load(Path.current_chart);
  p->restored = [this] { app_->post([this] { build(); }); };
}

void LibraryScreen::open_export(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  // The popup is one member shared by all charts, so its folder is set before each opening.
  export_popup_.chart_folder = Path.current_chart;
  export_popup_.open();
}

void LibraryScreen::open_video_export(std::size_t i) {
  if (i >= bars_->size()) return;
  Path.current_chart = folder_of(i);
  video_popup_->open_for(Path.current_chart);
}

// Imports the chosen files, then offers those that import_packages() hands back to be imported as
// skins. The list is rebuilt before the question appears, and also when the chooser was cancelled
// with no files.
void LibraryScreen::import() {
  app_->choose(FileChooser::Mode::Files, "选择谱面文件", [this](std::vector<std::string> files) {
    std::vector<std::string> skins;
    if (!files.empty() && services().import_packages) skins = services().import_packages(files);
    build();
    if (skins.empty()) return;
    PopUp* p = app_->popups().make_pop_up("tip", "皮肤包", "导入皮肤", "取消");
    std::string names;
    // One file name per line, without its folder: two packages give "a.zip", a line break,
    // "b.zip".
    for (const auto& f : skins)
      names += (names.empty() ? "" : "\n") + fs::path(f).filename().string();
    static_cast<TipPopUp*>(p)->body_text = names + "\n是皮肤包，不是谱面。要作为皮肤导入吗？";
    p->ok_button.push_back([skins] { packages::import_skin_files(skins); });
  });
}

// Only queues the folders; gui() repairs them one per frame. Presses during a run are ignored, and
// without the repair services this is just a rebuild.
void LibraryScreen::repair() {
  if (repairing_) return;
  if (!services().repair_candidates || !services().repair_folder) {
    build();
    return;
  }
  repair_queue_ = services().repair_candidates();
  // Candidates A, B, C are stored as C, B, A, so taking from the back handles them in their given
  // order.
  std::reverse(repair_queue_.begin(), repair_queue_.end());  // popped from the back
  repairing_ = true;
}

// [SECTION] New chart

void LibraryScreen::song_changed(const std::string& text) {
  // The path is kept in the form even if the song can't be previewed; the page then shows the "no
  // audio" text.
  form.song_path = text;
  form.bpm = form.offset_ms = 0;  // a tempo found for another song
  SongPlayer& song = services().song;
  // The old song is stopped before the new one loads, and song_loaded_ stays false unless load()
  // succeeds.
  if (song.available() && song_loaded_ && song.stop) song.stop();
  song_loaded_ = false;
  if (song.available() && song_extension_ok(text) && song.load(text)) {
    song_loaded_ = true;
    song_paused_ = false;
    slider_ = 0;
    if (song.play_from_start) song.play_from_start();
  }
}

// Clears the old preview first, so a missing or broken picture leaves none. Unlike the list's
// pictures, this one is decoded on the spot.
void LibraryScreen::bg_changed(const std::string& text) {
  form.illustration_path = text;
  picture_preview_ = {};
  std::error_code ec;
  if (!fs::is_regular_file(text, ec) || !services().decode_image || !services().make_texture)
    return;
  if (auto decoded = services().decode_image(text))
    picture_preview_ = services().make_texture(decoded);
}

void LibraryScreen::create() {
  // Taken from the buttons again, so the form holds exactly the paths the user sees.
  form.song_path = song_button.text;
  form.illustration_path = picture_button.text;
  auto r = create_chart(form, Path.charts_dir());
  DebugLayer.add_text(r.message, r.type);
  // Posted because this runs in the middle of draw_new_chart(), and build() resets the form, the
  // buttons and the strip being drawn. A refused form stays filled in for correction.
  if (r.ok) app_->post([this] { build(); });
}

// [SECTION] Drawing

void LibraryScreen::gui(double dt) {
  // One folder per frame lets the window redraw in between. With two folders, frames one and two
  // repair and frame three finds the queue empty and rebuilds.
  if (repairing_) {
    if (repair_queue_.empty()) {
      repairing_ = false;
      build();
    } else {
      std::string folder = repair_queue_.back();
      repair_queue_.pop_back();
      Path.current_chart = folder;
      services().repair_folder(folder);
    }
  }
  pages.advance(dt);
  // Seconds since the picture arrived; draw_charts() turns them into opacity.
  for (auto& b : *bars_)
    if (b.picture) b.fade += dt;
  SongPlayer& song = services().song;
  // Loops the preview: a song that has ended starts over.
  if (song_loaded_ && song.ended && song.ended() && song.play_from_start) song.play_from_start();

  ImGuiIO& io = ImGui::GetIO();
  const float s = ui::scale();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // Fills the display as a background. Without NoBringToFrontOnFocus a click on it would raise it
  // over other windows.
  ImGui::Begin("##library", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The top strip.
  // The tabs share the window's width, whatever its shape.
  float tab_w =
      (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x * (kPageCount - 1)) /
      static_cast<float>(kPageCount);
  for (int p = 0; p < kPageCount; ++p) {
    if (p) ImGui::SameLine();
    bool on = pages.current() == p;
    ui::StyleColor col(ImGuiCol_Button,
                       on ? IM_COL32(250, 234, 182, 230) : IM_COL32(56, 64, 86, 255));
    col.push(ImGuiCol_Text, on ? IM_COL32(20, 20, 30, 255) : IM_COL32(255, 255, 255, 255));
    if (on) col.push(ImGuiCol_ButtonHovered, IM_COL32(250, 234, 182, 255));
    if (ui::button(kPageNames[p], tab_w)) press_page(p);
  }
  // On the chart list the bars' buttons stand on the right: messages go left there.
  set_message_top(ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y / 2,
                  pages.current() == kCharts);
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 size = ImGui::GetContentRegionAvail();
  // During a slide two pages are visible. Halfway from page 0 to page 1, the new one stands 40
  // scaled pixels right and the old one 40 left, each at opacity 0.5.
  for (int p = 0; p < kPageCount; ++p) {
    auto place = pages.placement(p);
    if (place.visible) draw_page(p, place.x * s, place.opacity, origin, size);
  }
  ImGui::End();
}

void LibraryScreen::draw_page(int page, float x, float alpha, const ImVec2& origin,
                              const ImVec2& size) {
  ImGui::SetCursorScreenPos(ImVec2(origin.x + x, origin.y));
  ui::Alpha a(std::max(alpha, 0.0f));
  // Two pages can be drawn in one frame, and both use the child name "page"; the id keeps them
  // apart.
  ui::Id id(page);
  // The chart page has no scrollbar of its own because the list inside it scrolls.
  ImGui::BeginChild("page", size, false, page == kCharts ? ImGuiWindowFlags_NoScrollbar : 0);
  switch (page) {
    case kCharts:
      draw_charts();
      break;
    case kNewChart:
      draw_new_chart();
      break;
    case kSettings:
      draw_settings();
      break;
    case kSkins:
      draw_skin_page(skins, *app_);
      break;
    case kAbout:
      draw_about();
      break;
  }
  // Touch scrolling acts on the child being drawn, so it comes before EndChild(). draw_charts()
  // does the same for its own list.
  if (page == kSettings || page == kNewChart || page == kAbout) ui::touch_scroll();
  ImGui::EndChild();
}

// Works out one bar layout for the current width, draws the visible bars, and performs the pressed
// action last.
void LibraryScreen::draw_charts() {
  const float s = ui::scale();
  const ImGuiStyle& st = ImGui::GetStyle();
  float footer = ui::button_height() + st.ItemSpacing.y;
  // A bar's parts: the picture, a column of texts and the row of buttons. When the three do not
  // fit side by side (a phone upright, a 4:3 window) the buttons go under the picture and the
  // texts, and on narrow windows the picture shrinks to leave the texts their room.
  const float bar_bw = std::max(130 * s, ui::button_height() * 1.4f);
  // The edit button exists only when there is an editor, and the row's width must agree with the
  // buttons drawn below.
  const int buttons = 3 + (services().edit_chart ? 1 : 0);
  const float row_w = buttons * bar_bw + (buttons - 1) * st.ItemSpacing.x;
  // The room inside a bar: the list's width less the padding on both sides and the scrollbar.
  const float inner = ImGui::GetContentRegionAvail().x - 2 * st.WindowPadding.x - st.ScrollbarSize;
  const float text_min = 240 * s, gap = 18 * s;
  float ph = 220 * s - 2 * st.WindowPadding.y, pw = ph * 16.f / 9.f;
  // At scale 1, with padding and spacing of 8 and buttons 130 wide, the picture is about 363 by
  // 204 and four buttons take 544. The buttons then move below when inner is under about 1183.
  const bool stacked = inner < pw + gap + text_min + gap + row_w;
  if (stacked && inner < pw + gap + text_min) {
    // With the same numbers this applies below about 621. An inner width of 500 leaves the picture
    // 242 and the texts 240; at 400 the 40% floor wins and the picture gets 160.
    pw = std::max(inner * 0.4f, inner - gap - text_min);
    ph = pw * 9.f / 16.f;
  }
  const float bar_h =
      ph + 2 * st.WindowPadding.y + (stacked ? st.ItemSpacing.y + ui::button_height() : 0);
  // The negative height leaves room at the bottom for the import and repair buttons.
  ImGui::BeginChild("list", ImVec2(0, -footer), false);
  if (bars_->empty()) {
    ui::text_wrapped("还没有谱面。到“新建谱面”页面创建一个，或用右下角的导入按钮导入谱面包。");
  }
  ImGuiListClipper clip;
  // The clipper skips bars outside the view by arithmetic, so every bar must have exactly this
  // height plus the spacing.
  clip.Begin(static_cast<int>(bars_->size()), bar_h + ImGui::GetStyle().ItemSpacing.y);
  // SIZE_MAX means not pressed; index 0 is a real chart.
  std::size_t act_play = SIZE_MAX, act_edit = SIZE_MAX, act_export = SIZE_MAX,
              act_delete = SIZE_MAX, act_copy = SIZE_MAX, act_video = SIZE_MAX,
              act_versions = SIZE_MAX;
  while (clip.Step()) {
    for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
      auto& bar = (*bars_)[static_cast<std::size_t>(i)];
      ui::Id id(i);
      ImGui::BeginChild("bar", ImVec2(0, bar_h), true, ImGuiWindowFlags_NoScrollbar);
      ImVec2 p0 = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p0, ImVec2(p0.x + pw, p0.y + ph), IM_COL32(30, 34, 46, 255), 6 * s);
      if (bar.picture) {
        // Full after half a second: at 0.25 s the picture is drawn with alpha 127.
        float fade = static_cast<float>(std::clamp(bar.fade / 0.5, 0.0, 1.0));
        // Cover the box keeping the aspect ratio.
        float tw = static_cast<float>(bar.picture.width),
              th = static_cast<float>(bar.picture.height);
        // A picture of unknown size counts as having the box's shape, so nothing is cut.
        float box = pw / ph, pic = tw > 0 && th > 0 ? tw / th : box;
        ImVec2 uv0(0, 0), uv1(1, 1);
        if (pic > box) {
          // A picture twice as wide in shape as the box loses a quarter on each side and shows its
          // middle half.
          float cut = (1 - box / pic) / 2;
          uv0.x = cut, uv1.x = 1 - cut;
        } else {
          // A square picture in the 16:9 box loses about 22% at the top and as much at the bottom.
          float cut = (1 - pic / box) / 2;
          uv0.y = cut, uv1.y = 1 - cut;
        }
        dl->AddImageRounded(bar.picture.id, p0, ImVec2(p0.x + pw, p0.y + ph), uv0, uv1,
                            IM_COL32(255, 255, 255, static_cast<int>(fade * 255)), 6 * s);
      }
      ImGui::SetCursorScreenPos(ImVec2(p0.x + pw + gap, p0.y));
      // Long names end at the bar's edge (or at the buttons beside them) instead of under them.
      const float text_right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() -
                               st.WindowPadding.x - (stacked ? 0 : row_w + gap);
      ImGui::PushClipRect(ImVec2(p0.x + pw + gap, p0.y), ImVec2(text_right, p0.y + ph), true);
      ImGui::BeginGroup();
      {
        ui::TextScale big(1.25f);
        ImGui::TextUnformatted(bar.entry.name.c_str());
      }
      ImGui::TextDisabled("%s", bar.entry.artist_text.c_str());
      ImGui::TextDisabled("%s", bar.entry.charter_text.c_str());
      ImGui::TextDisabled("%s", bar.entry.illustrator_text.c_str());
      ImGui::EndGroup();
      ImGui::PopClipRect();
      // Side by side, the buttons end level with the picture's lower edge.
      const float row_y = stacked ? p0.y + ph + st.ItemSpacing.y : p0.y + ph - ui::button_height();
      ImGui::SetCursorScreenPos(ImVec2(
          ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - row_w - st.WindowPadding.x, row_y));
      if (ui::button("播放", bar_bw)) act_play = static_cast<std::size_t>(i);
      if (services().edit_chart) {
        ImGui::SameLine();
        if (ui::button("编辑", bar_bw)) act_edit = static_cast<std::size_t>(i);
      }
      ImGui::SameLine();
      if (ui::button("导出", bar_bw)) act_export = static_cast<std::size_t>(i);
      ImGui::SameLine();
      // The popup's name is resolved inside this bar's id, so each bar opens its own menu.
      if (ui::button("更多", bar_bw)) ImGui::OpenPopup("more");
      {
        // Below the button, kept inside the window (a bar's right edge is the screen's).
        float menu_w = 220 * s + 2 * ImGui::GetStyle().WindowPadding.x;
        // Lines up the menu's right edge with the button's.
        ImVec2 under(ImGui::GetItemRectMax().x - menu_w, ImGui::GetItemRectMax().y);
        under.x = std::clamp(under.x, 0.f, ImGui::GetIO().DisplaySize.x - menu_w);
        // Near the bottom the menu moves up, keeping 4.5 button heights for its four entries.
        under.y = std::min(under.y, ImGui::GetIO().DisplaySize.y - 4.5f * ui::button_height());
        // Applied only as the menu appears, so it then stays where it opened.
        ImGui::SetNextWindowPos(under, ImGuiCond_Appearing);
      }
      if (ImGui::BeginPopup("more")) {
        if (ui::selectable("删除", false, 220 * s)) act_delete = static_cast<std::size_t>(i);
        if (ui::selectable("复制", false, 220 * s)) act_copy = static_cast<std::size_t>(i);
        if (ui::selectable("导出视频", false, 220 * s)) act_video = static_cast<std::size_t>(i);
        if (ui::selectable("历史版本", false, 220 * s)) act_versions = static_cast<std::size_t>(i);
        ImGui::EndPopup();
      }
      ImGui::EndChild();
    }
  }
  ui::touch_scroll();
  // Has to be read before EndChild(), while the list is still the current window.
  list_scroll_ = ImGui::GetScrollY();
  ImGui::EndChild();
  // Import and repair stand at the bottom right.
  float bw = 180 * s;
  // Leaves exactly two buttons and one spacing up to the right edge.
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * bw -
                       ImGui::GetStyle().ItemSpacing.x);
  if (ui::button("导入", bw)) import();
  ImGui::SameLine();
  if (ui::button("修复", bw)) repair();
  // Actions after drawing: they may rebuild the list under the loop.
  if (act_play != SIZE_MAX) play(act_play);
  // Each action checks its index again, so one that finds a shorter list does nothing.
  if (act_edit != SIZE_MAX) edit(act_edit);
  if (act_export != SIZE_MAX) open_export(act_export);
  if (act_delete != SIZE_MAX) ask_delete(act_delete);
  if (act_copy != SIZE_MAX) copy(act_copy);
  if (act_video != SIZE_MAX) open_video_export(act_video);
  if (act_versions != SIZE_MAX) open_versions(act_versions);
}

// Draws the form and the song preview, then the picture and the tempo finder beside or below them.
void LibraryScreen::draw_new_chart() {
  const float s = ui::scale();
  float avail = ImGui::GetContentRegionAvail().x;
  // Upright or narrow windows put the picture preview under the form instead of beside it.
  const bool narrow = avail < 1000 * s;
  // At scale 1 a width of 1200 gives the form 696; from about 1552 on it stays at 900.
  float w = narrow ? avail : std::min(avail * 0.58f, 900 * s);
  ImGui::BeginGroup();
  ImGui::TextUnformatted("名称");
  ui::input_text("##name", &form.name, "谱面名称", w);
  ImGui::TextUnformatted("ID（谱面文件夹名）");
  ui::input_text("##id", &form.id, "例如 my_chart", w);
  ImGui::TextUnformatted("歌曲");
  song_button.draw(*app_, "song", w);
  SongPlayer& song = services().song;
  if (song_loaded_) {
    if (ui::button(song_paused_ ? "继续" : "暂停", 160 * s)) {
      song_paused_ = !song_paused_;
      if (song.set_paused) song.set_paused(song_paused_);
    }
    ImGui::SameLine();
    double len = song.length ? song.length() : 0;
    // While the user drags, the song's position must not overwrite the slider. A length of 0 is
    // skipped to avoid dividing by it.
    if (!slider_dragging_ && len > 0 && song.position)
      slider_ = static_cast<float>(std::clamp(song.position() / len, 0.0, 1.0));
    ImGui::SetNextItemWidth(w - 160 * s - ImGui::GetStyle().ItemSpacing.x);
    ImGui::SliderFloat("##progress", &slider_, 0.f, 1.f, "");
    ui::record("##progress");
    // Holds the song still during the drag, but leaves song_paused_ alone until the release.
    if (ImGui::IsItemActivated()) {
      slider_dragging_ = true;
      if (song.set_paused) song.set_paused(true);
    }
    if (ImGui::IsItemDeactivated()) {
      // Ending the drag resumes whatever the toggle shows.
      slider_dragging_ = false;
      // The slider is a fraction of the song: 0.25 of 200 seconds seeks to 50.
      if (song.seek) song.seek(len * slider_);
      if (song.set_paused) song.set_paused(false);
      song_paused_ = false;
    }
  } else {
    // As tall as the player's row, so the form does not jump when a song loads.
    float y = ImGui::GetCursorPosY();
    // Centres the text in the row, then moves the cursor past the full row height.
    ImGui::SetCursorPosY(y + (ui::button_height() - ImGui::GetTextLineHeight()) / 2);
    ImGui::TextDisabled("无音频预览");
    ImGui::SetCursorPosY(y + ui::button_height() + ImGui::GetStyle().ItemSpacing.y);
  }
  ImGui::TextUnformatted("曲绘");
  picture_button.draw(*app_, "picture", w);
  ImGui::Dummy(ImVec2(0, 4 * s));
  if (ui::button("创建谱面", 300 * s)) create();
  ImGui::TextDisabled("谱面会保存在：");
  std::string dir = Path.charts_dir();
  // A link handed to the desktop: the data folder in the file manager.
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(120, 180, 255, 255));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(dir.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  // Refers to the path text, the last item drawn; popping styles adds no item.
  if (ImGui::IsItemClicked() && services().open_link) {
    Path.check_dir("charts/");
    if (!services().open_link("file://" + dir)) DebugLayer.add_text("无法打开链接: " + dir, "warn");
  }
  ImGui::EndGroup();
  if (!narrow) ImGui::SameLine(0, 24 * s);
  ImGui::BeginGroup();
  // Takes the width left beside the form, or the full width when narrow, in a 16:9 box.
  float bw = ImGui::GetContentRegionAvail().x, bh = bw * 9.f / 16.f;
  ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p0, ImVec2(p0.x + bw, p0.y + bh), IM_COL32(30, 34, 46, 255), 6 * s);
  if (picture_preview_ && picture_preview_.width > 0 && picture_preview_.height > 0) {
    // Shows the whole picture, where the chart list crops it. A 1000 by 1000 picture in a 480 by
    // 270 box gets k = 0.27 and is drawn 270 by 270, 105 from the left.
    float k = std::min(bw / picture_preview_.width, bh / picture_preview_.height);
    float pw = picture_preview_.width * k, ph = picture_preview_.height * k;
    ImVec2 a(p0.x + (bw - pw) / 2, p0.y + (bh - ph) / 2);
    dl->AddImage(picture_preview_.id, a, ImVec2(a.x + pw, a.y + ph));
  } else {
    const char* none = "无图片预览";
    ImVec2 ts = ImGui::CalcTextSize(none);
    dl->AddText(ImVec2(p0.x + (bw - ts.x) / 2, p0.y + (bh - ts.y) / 2),
                IM_COL32(160, 160, 170, 255), none);
  }
  // Drawing through the draw list doesn't move the cursor, so this reserves the box's space.
  ImGui::Dummy(ImVec2(bw, bh));
  // Beside the form, so the form's own rows stay where they were.
  draw_tempo_finder(bw);
  ImGui::EndGroup();
}

// Connects the tempo finder to the form and the song preview. The two callbacks are set once,
// while the song path is passed on every frame.
void LibraryScreen::draw_tempo_finder(float w) {
  tempo_finder.set_song_file(song_button.text);
  if (!tempo_finder.take)
    tempo_finder.take = [this](double bpm, double first_beat) {
      // Kept to two decimals: 127.996 becomes 128.
      form.bpm = std::round(bpm * 100) / 100;
      // Seconds to whole milliseconds: 0.4567 becomes 457. A negative first beat gives no offset.
      form.offset_ms = first_beat >= 0 ? std::round(first_beat * 1000) : 0;
    };
  if (!tempo_finder.song_position)
    tempo_finder.song_position = [this] {
      SongPlayer& song = services().song;
      // -1 tells the finder that no song is playing.
      return song_loaded_ && !song_paused_ && song.position ? song.position() : -1.0;
    };
  tempo_finder.gui(w);
  // A BPM of 0 means none was taken; the button goes back to that, and song_changed() does so for
  // a new song.
  if (form.bpm > 0) {
    ImGui::Text("新谱面将使用 BPM %.2f，偏移 %.0f 毫秒", form.bpm, form.offset_ms);
    ImGui::SameLine();
    if (ui::button("不用", 120 * ui::scale())) form.bpm = form.offset_ms = 0;
  }
}

// Draws one button per sort and then the rows of the chosen one, or the audio panel instead of
// rows.
void LibraryScreen::draw_settings() {
  const float s = ui::scale();
  const auto& sorts = core::OptionService::options();
  for (int i = 0; i < static_cast<int>(sorts.size()); ++i) {
    if (i) ImGui::SameLine();
    bool on = options_sort == i;
    ui::StyleColor col(ImGuiCol_Button,
                       on ? IM_COL32(90, 100, 130, 255) : IM_COL32(40, 46, 62, 255));
    if (ui::button(sort_caption(sorts[static_cast<std::size_t>(i)].first).c_str(), 200 * s))
      load_list(i);
  }
  // After the table's sorts: the song aids and the latency calibration.
  const int audio_sort = static_cast<int>(sorts.size());
  {
    ImGui::SameLine();
    ui::StyleColor col(ImGuiCol_Button, options_sort == audio_sort ? IM_COL32(90, 100, 130, 255)
                                                                   : IM_COL32(40, 46, 62, 255));
    if (ui::button("音频", 200 * s)) load_list(audio_sort);
  }
  if (options_sort == audio_sort) {
    audio.gui(ImGui::GetIO().DeltaTime);
    return;
  }
  // Ends a running audio task as soon as another sort is drawn.
  if (audio.running()) audio.stop();
  if (options_sort < 0 || options_sort >= static_cast<int>(sorts.size())) return;
  const auto& [sort, records] = sorts[static_cast<std::size_t>(options_sort)];
  // Tip boxes belong to row numbers and are reused between sorts, so they only grow and get their
  // texts at each opening.
  if (tips_.size() < records.size()) tips_.resize(records.size());
  float w = std::min(ImGui::GetContentRegionAvail().x, 1100 * s);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const auto& rec = records[r];
    // Every row uses the same labels "##v" and "?"; the record's id tells them apart.
    ui::Id id(rec.id.c_str());
    ImGui::Dummy(ImVec2(0, 6 * s));
    ImGui::TextUnformatted(rec.name.c_str());
    ImGui::SameLine();
    double v = Option.get_number(sort, rec.id, rec.value_default);
    ImGui::TextDisabled("%s", value_text(v).c_str());
    // The slider works on a float copy, and the option is written only if it moved, so mere
    // drawing never rounds a stored value.
    float f = static_cast<float>(v);
    float qw = ui::button_height();
    ImGui::SetNextItemWidth(w - qw - ImGui::GetStyle().ItemSpacing.x);
    bool moved = ImGui::SliderFloat("##v", &f, static_cast<float>(rec.value_min),
                                    static_cast<float>(rec.value_max), "");
    ui::record(("slider " + rec.id).c_str());
    ImGui::SameLine();
    bool tip = ImGui::Button("?", ImVec2(qw, ui::button_height()));
    ui::record("?");
    if (tip) {
      ImVec2 m = ImGui::GetIO().MousePos, d = ImGui::GetIO().DisplaySize;
      tips_[r].title = rec.name;
      tips_[r].body = rec.description;
      tips_[r].open(m.x, m.y, 520 * s, 200 * s, d.x, d.y);
    }
    if (moved) {
      // Snaps to steps counted from the minimum: with minimum 0.5 and step 0.1, 0.73 is 2.3 steps,
      // rounds to 2 and gives 0.7. A step of 0 leaves the value free.
      double nv = f;
      if (rec.value_step > 0)
        nv = rec.value_min + std::round((nv - rec.value_min) / rec.value_step) * rec.value_step;
      // Snapping can pass the maximum: from 0 to 1 in steps of 0.6, a value of 1 snaps to 1.2 and
      // is brought back to 1.
      nv = std::clamp(nv, rec.value_min, rec.value_max);
      nv = std::round(nv * 1e6) / 1e6;  // keep 0.1 steps free of binary noise
      // Changes the option in memory; press_page() saves the file when the page is left.
      Option.set_value(sort, rec.id, nv);
    }
  }
  // Tip boxes: the release of the opening press passes, the next event of any kind closes.
  bool event = ui::any_input_this_frame();
  for (auto& tip : tips_) {
    if (!tip.is_open()) continue;
    ImGui::SetNextWindowPos(ImVec2(tip.x(), tip.y()));
    ImGui::SetNextWindowSize(ImVec2(520 * s, 0));
    std::string name = "##tip" + tip.title;
    // A window of its own, so the scrolling page doesn't clip the box.
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::TextUnformatted(tip.title.c_str());
    ImGui::Dummy(ImVec2(0, 2 * s));
    ui::text_wrapped(tip.body);
    ui::record("tip box");
    ImGui::End();
    // Told after the box is drawn, so it is still shown in the frame that closes it.
    if (event) tip.on_input_event();
  }
}

void LibraryScreen::draw_about() {
  const float s = ui::scale();
  {
    ui::TextScale big(1.6f);
    ImGui::TextUnformatted("Orvalith");
  }
  ui::text_wrapped("判定线谱面编辑器与自动播放器。");
  ImGui::Dummy(ImVec2(0, 10 * s));
  // The comma puts both calls under the if, and the list is loaded before the window opens.
  if (ui::button("教程", 300 * s)) app_->tutorials().load_list(), app_->tutorials().open();
  if (ui::button("致谢", 300 * s)) app_->credits().open();
  ImGui::Dummy(ImVec2(0, 10 * s));
  ImGui::TextDisabled("数据目录：%s", Path.file_path.c_str());
  ImGui::TextDisabled("设置文件：%s", Option.file_path().c_str());
}

}  // namespace shell
