/*
 * Runs the shell frame by frame: queued calls first, then a pending switch to the library, the
 * pop-up animations, the current screen, the pop-ups and last the file chooser. Path fields inside
 * pop-ups and pages open the chooser through the app and get their result later through a
 * callback. Back presses go through the layers from the top down, one layer for each press. Work
 * from other threads enters through post; only its queue has a lock, so everything else here
 * belongs to the main thread.
 */
#include "shell/shell_app.h"

#include <imgui_internal.h>

#include <algorithm>

#include "core/messages.h"
#include "core/paths.h"
#include "platform/fonts.h"
#include "shell/ui.h"

namespace shell {

// [SECTION] SelectFileButton

void SelectFileButton::draw(ShellApp& app, const char* id, float width) {
  // Each row reuses the same inner labels, so rows in one window need different ids.
  ui::Id scope(id);
  float bw = std::max(75 * ui::scale(), ui::button_height() * 1.6f);
  // The field gets what the button and the gap leave: a width of 600 with a 100 px button and 8 px
  // spacing gives 492.
  float field = width - bw - ImGui::GetStyle().ItemSpacing.x;
  if (ui::input_text("##path", &text, default_text.c_str(), field) && text_changed)
    text_changed(text);
  ImGui::SameLine();
  bool pick = ImGui::Button("选择", ImVec2(bw, 0));
  ui::record("选择");
  if (pick) {
    // The callback holds this button's address and runs in a later frame, so the button must still
    // exist when the chooser answers.
    app.choose(select_folder ? FileChooser::Mode::Folder : FileChooser::Mode::OneFile, "选择文件",
               [this](std::vector<std::string> paths) { answer(paths); });
  }
}

// An empty answer keeps the earlier path. Otherwise text_changed runs as it does for typing, after
// selected, so a listener on the field learns of both kinds of change.
void SelectFileButton::answer(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  path = paths.front();
  text = path;
  if (selected) selected(path);
  if (text_changed) text_changed(path);
}

// [SECTION] Pop-up kinds

ExportPopUp::ExportPopUp(ShellApp* app) : PopUp("export"), app_(app) {
  path.select_folder = true;  // a folder gets the package inside it, named after the chart
  title_text = "导出谱面";
  ok_text = "导出";
  cancel_text = "取消";
  path.default_text = "导出路径（文件夹或文件）";
}

void ExportPopUp::ok() {
  close();
  if (!services().export_chart) return;
  // Copies, because the replace question is answered later, when this pop-up may already hold
  // another chart or path. The second export then uses exactly what was confirmed.
  std::string folder = chart_folder, text = path.text;
  int chosen = format;
  // The first try never replaces. A returned path means the target exists and was left alone, so
  // the user is asked; an empty string ends the matter here.
  std::string existing = services().export_chart(folder, text, chosen, false);
  if (existing.empty()) return;
  PopUp* ask = app_->popups().make_pop_up("tip", "替换文件", "替换", "取消");
  // The cast relies on the factory building the "tip" kind as a TipPopUp.
  static_cast<TipPopUp*>(ask)->body_text = "文件已存在：\n" + existing + "\n要替换它吗？";
  ask->ok_button.push_back([folder, text, chosen] {
    if (services().export_chart) services().export_chart(folder, text, chosen, true);
  });
}

void ExportPopUp::draw_body(float width) {
  ImGui::TextUnformatted("导出到：");
  path.draw(*app_, "export_path", width);
  ImGui::TextUnformatted("格式：");
  // The radio buttons write 0 or 1 straight into format, the same numbers export_chart expects.
  ImGui::RadioButton(".nvo", &format, 0);
  ImGui::SameLine();
  ImGui::RadioButton(".pez", &format, 1);
}

void InputPopUp::draw_body(float width) {
  ImGui::TextUnformatted(input_text.c_str());
  path.draw(*app_, "input_path", width);
}

// [SECTION] ShellApp

ShellApp::ShellApp() {
  // Built in the body, when the pop-up host and the other members already exist, since the library
  // receives this app.
  library_ = std::make_unique<LibraryScreen>(this);
  popups_.register_kind("input", [this] { return std::make_unique<InputPopUp>(this); });
  popups_.register_kind("export", [this] { return std::make_unique<ExportPopUp>(this); });
}

// popups_ is declared after library_ and so is destroyed before it. Leaving the library and
// clearing the pop-ups here does both while every member is still alive.
ShellApp::~ShellApp() {
  library_->leave();
  popups_.clear();
}

// A wired queue takes the call; otherwise it waits in posted_ for the next run_posted. As workers
// read services().post without a lock, it must be set before they start.
void ShellApp::post(std::function<void()> call) {
  if (services().post) {
    services().post(std::move(call));
    return;
  }
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(call));
}

void ShellApp::run_posted() {
  std::vector<std::function<void()>> now;
  {
    std::lock_guard lock(posted_mutex_);
    // Taking the whole list out lets the calls run without the lock. A call that posts again would
    // otherwise block on the mutex its own thread holds; now its new call waits for the next run.
    now.swap(posted_);
  }
  for (auto& f : now) f();
}

void ShellApp::start(Startup::Hooks hooks) {
  // Copied before the hook is overwritten, so the wrapper calls the caller's hook and not itself.
  auto open = hooks.open_library;
  // Opening happens after the start-up frame, never inside the sequence itself.
  hooks.open_library = [this, open] {
    // Only a flag, because this can run inside startup_->advance; the next frame sees it and opens
    // the library.
    pending_library_ = true;
    if (open) open();
  };
  startup_ = std::make_unique<Startup>(std::move(hooks));
  screen_ = Screen::Startup;
  startup_->start();
}

void ShellApp::open_library() {
  popups_.clear();
  screen_ = Screen::Library;
  library_->build();
  library_->show_repair_hint();
}

// Input during a pop-up animation is dropped, not kept for later, and outside the start-up screen
// nothing happens.
void ShellApp::unconsumed_input() {
  if (input_blocked()) return;
  if (screen_ == Screen::Startup && startup_) startup_->on_unconsumed_input();
}

// Tests the layers from the top down and stops at the first one that is open. False means nothing
// was open, which leaves the key to the caller.
bool ShellApp::escape() {
  if (chooser_.is_open()) {
    chooser_.cancel();
    return true;
  }
  // A bar's more-menu and other ImGui menus.
  if (ImGui::GetCurrentContext() && ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
    // Level 0 closes the whole stack, nested menus included, and gives the focus back to the
    // window below.
    ImGui::ClosePopupToLevel(0, true);
    return true;
  }
  if (popups_.escape()) return true;
  if (tutorials_.visible()) {
    tutorials_.close();
    return true;
  }
  if (credits_.visible()) {
    credits_.close();
    return true;
  }
  return false;
}

void ShellApp::choose(FileChooser::Mode mode, const std::string& title,
                      std::function<void(std::vector<std::string>)> answer) {
  chooser_.open(mode, Path.storage_root, title, std::move(answer));
}

void ShellApp::frame(double dt) {
  ui::new_frame_rects();
  set_message_top(0);  // the library puts it below its tabs
  // Runs before any drawing, so results handed over by workers show in this same frame.
  run_posted();
  if (pending_library_) {
    // Cleared before the call, so a request made while the library opens survives until the next
    // frame.
    pending_library_ = false;
    open_library();
  }
  // Advanced before the screen is drawn, so input_blocked already gives this frame's state to the
  // code below.
  popups_.advance(dt);
  if (screen_ == Screen::Startup) {
    draw_startup(dt);
  } else {
    library_->gui(dt);
    tutorials_.gui(dt);
    credits_.gui(dt);
  }
  popups_.draw(!chooser_.is_open());
  if (chooser_.is_open()) draw_chooser();
}

void ShellApp::draw_startup(double dt) {
  if (startup_) startup_->advance(dt);
  ImGuiIO& io = ImGui::GetIO();
  const float s = ui::scale();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##startup", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoBackground);
  // Behind every window, so nothing clips it at the window's padding.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImVec2 c(io.DisplaySize.x / 2, io.DisplaySize.y / 2);
  // The screen's own backdrop: a dark field crossed by a gold judge line.
  dl->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(14, 14, 24, 255));
  dl->AddLine(ImVec2(0, c.y + 150 * s), ImVec2(io.DisplaySize.x, c.y + 150 * s),
              IM_COL32(250, 234, 182, 200), 4 * s);
  if (startup_ && startup_->logo_present()) {
    float k = startup_->logo_scale(), a = startup_->logo_opacity();
    Texture bg = services().texture ? services().texture(Path.assets_dir + "images/ui/logo_bg.png")
                                    : Texture{};
    Texture logo =
        services().texture ? services().texture(Path.assets_dir + "images/ui/logo.png") : Texture{};
    if (startup_->logo_background_present() && bg)
      dl->AddImage(bg.id, ImVec2(0, 0), io.DisplaySize, ImVec2(0, 0), ImVec2(1, 1),
                   ui::rgb(0xffffff, a));
    float lw = io.DisplaySize.x * 0.62f * k;
    // The height follows the picture's shape: a 1000 px display at scale 1 gives a width of 620,
    // and an 800x200 logo is then 155 high. The fixed ratio avoids dividing by a zero width.
    float lh = logo && logo.width > 0 ? lw * logo.height / logo.width : lw * 0.28f;
    if (logo) {
      dl->AddImage(logo.id, ImVec2(c.x - lw / 2, c.y - lh / 2), ImVec2(c.x + lw / 2, c.y + lh / 2),
                   ImVec2(0, 0), ImVec2(1, 1), ui::rgb(0xffffff, a));
    } else {
      const char* name = "Orvalith";
      ImVec2 ts = ImGui::CalcTextSize(name);
      dl->AddText(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), ui::rgb(0xfaeab6, a), name);
    }
  }
  float pa = startup_ ? startup_->prompt_opacity() : 1.f;
  const char* prompt = "点击屏幕继续";
  ImVec2 ps = ImGui::CalcTextSize(prompt);
  dl->AddText(ImVec2(c.x - ps.x / 2, io.DisplaySize.y - 140 * s), ui::rgb(0xffffff, pa), prompt);
  ImGui::End();
  // Read from ImGui's state, as this window has no control that could take the press. Typing in a
  // text field must not continue the start-up.
  if (!input_blocked() && !io.WantTextInput &&
      (ImGui::IsMouseClicked(0) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space)) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))))
    unconsumed_input();
}

void ShellApp::draw_chooser() {
  ImGuiIO& io = ImGui::GetIO();
  const float s = ui::scale();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // Requested every frame to keep the chooser above the pop-ups, which is why frame tells them not
  // to take the focus while it is open.
  ImGui::SetNextWindowFocus();
  ImGui::Begin(
      "##chooser", nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Glyphs are requested once for each change of folder, not every frame, and for all entries,
  // including those not yet scrolled into view.
  if (chooser_.dir() != chooser_glyphs_dir_) {
    // File names can be in any script.
    chooser_glyphs_dir_ = chooser_.dir();
    std::string names = chooser_.dir() + chooser_.error();
    for (const auto& e : chooser_.entries()) names += e.name;
    platform::fonts::request_text(names);
  }
  ImGui::TextUnformatted(chooser_.title().c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("%s", chooser_.mode() == FileChooser::Mode::Folder  ? "（选择文件夹）"
                            : chooser_.mode() == FileChooser::Mode::Files ? "（可多选）"
                                                                          : "");
  if (ui::button("上一级", 160 * s)) chooser_.up();
  ImGui::SameLine();
  float go_w = 120 * s;
  float field = ImGui::GetContentRegionAvail().x - go_w - ImGui::GetStyle().ItemSpacing.x;
  bool enter = false;
  {
    std::string hint = chooser_.dir();
    enter = ui::input_text("##typed", &chooser_.typed, hint.c_str(), field,
                           ImGuiInputTextFlags_EnterReturnsTrue);
  }
  ImGui::SameLine();
  // The button stands first because || stops early: with enter in front, the button would not be
  // drawn in the frame where Enter is pressed.
  if (ui::button("前往", go_w) || enter) chooser_.submit_typed();
  if (!chooser_.error().empty()) ui::text_colored(0xff4500, chooser_.error());

  float footer = ui::button_height() + ImGui::GetStyle().ItemSpacing.y * 2;
  // A negative height leaves that much room below the list, here for the row with the selection
  // and the two buttons.
  ImGui::BeginChild("list", ImVec2(0, -footer), true);
  const auto& entries = chooser_.entries();
  if (ImGui::BeginTable("files", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("名称", ImGuiTableColumnFlags_WidthStretch, 4);
    ImGui::TableSetupColumn("大小", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn("修改时间", ImGuiTableColumnFlags_WidthStretch, 1.8f);
    ImGui::TableHeadersRow();
    ImGuiListClipper clip;
    // Only rows in view are submitted, and the clipper computes the others from this height, so it
    // must match the height given to TableNextRow.
    clip.Begin(static_cast<int>(entries.size()), ui::button_height());
    // One past the last entry means no row was clicked. The click is acted on only after the table
    // ends, since opening a folder can replace the entries the loop is reading.
    std::size_t activate = entries.size();
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        const auto& e = entries[static_cast<std::size_t>(i)];
        ImGui::TableNextRow(0, ui::button_height());
        ImGui::TableNextColumn();
        ui::Id id(i);
        std::string label = (e.folder ? "[文件夹] " : "") + e.name;
        bool at_cursor = chooser_.cursor() == static_cast<std::size_t>(i);
        // The keyboard cursor is separate from the selection, so it gets an outline of its own.
        if (at_cursor) {
          ImVec2 rp = ImGui::GetCursorScreenPos();
          ImGui::GetWindowDrawList()->AddRect(
              rp,
              ImVec2(rp.x + ImGui::GetContentRegionAvail().x, rp.y + ui::button_height() - 8 * s),
              IM_COL32(250, 234, 182, 160), 4 * s);
        }
        if (ImGui::Selectable(label.c_str(), chooser_.selected(static_cast<std::size_t>(i)),
                              ImGuiSelectableFlags_SpanAllColumns,
                              ImVec2(0, ui::button_height() - 8 * s)))
          activate = static_cast<std::size_t>(i);
        ui::record(e.name.c_str());
        // Centres the size and date on the row: with 48 px buttons at scale 1 and 20 px text, (40
        // - 20) / 2 moves them down by 10.
        float mid = (ui::button_height() - 8 * s - ImGui::GetTextLineHeight()) / 2;
        ImGui::TableNextColumn();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + mid);
        ImGui::TextUnformatted(FileChooser::size_text(e.size, e.folder).c_str());
        ImGui::TableNextColumn();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + mid);
        ImGui::TextUnformatted(FileChooser::date_text(e.modified).c_str());
      }
    }
    ImGui::EndTable();
    if (activate < entries.size()) chooser_.activate(activate);
  }
  // Keys when no field has the keyboard: arrows move, Enter opens or picks, Backspace goes up.
  if (!ImGui::GetIO().WantTextInput) {
    auto key = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k)); };
    if (key(ImGuiKey_DownArrow)) chooser_.move_cursor(1);
    if (key(ImGuiKey_UpArrow)) chooser_.move_cursor(-1);
    if (key(ImGuiKey_PageDown)) chooser_.move_cursor(10);
    if (key(ImGuiKey_PageUp)) chooser_.move_cursor(-10);
    if (key(ImGuiKey_Enter) || key(ImGuiKey_KeyPadEnter)) chooser_.activate_cursor();
    if (key(ImGuiKey_Backspace)) chooser_.up();
  }
  ui::touch_scroll();
  if (entries.empty() && chooser_.error().empty()) ImGui::TextDisabled("（空文件夹）");
  ImGui::EndChild();
  // With nothing selected, folder mode shows the current folder, which is what can be confirmed,
  // and the other modes show nothing. One selected path is shown whole; three become a count of 3.
  std::string chosen = chooser_.selection().empty()
                           ? (chooser_.mode() == FileChooser::Mode::Folder ? chooser_.dir() : "")
                       : chooser_.selection().size() == 1
                           ? chooser_.selection().front()
                           : std::to_string(chooser_.selection().size()) + " 个文件";
  float bw = 200 * s;
  // Two buttons and two gaps are kept free: 1000 px at scale 1 with 8 px spacing leaves 584 for
  // the text. The buttons start at 592, so long paths wrap before reaching them.
  float text_w = ImGui::GetContentRegionAvail().x - 2 * bw - 2 * ImGui::GetStyle().ItemSpacing.x;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_w);
  ImGui::TextUnformatted(chosen.c_str());
  ImGui::PopTextWrapPos();
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 2 * bw - ImGui::GetStyle().ItemSpacing.x);
  if (ui::button("取消", bw)) chooser_.cancel();
  ImGui::SameLine();
  // Folder mode can confirm without a selection; the other modes need at least one file.
  bool can = !chooser_.selection().empty() || chooser_.mode() == FileChooser::Mode::Folder;
  ImGui::BeginDisabled(!can);
  if (ui::button("确定", bw)) chooser_.confirm();
  ImGui::EndDisabled();
  ImGui::End();
}

}  // namespace shell
