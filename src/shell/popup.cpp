/*
 * Runs modal pop-ups that scale and fade in and out, and a host that stacks, advances and draws
 * them. order_ lists them from bottom to top and mixes two sorts: those built by make_pop_up,
 * which the host owns and frees once closed, and attached ones, which it only points to. Button
 * presses and escape do not act on a pop-up while its animation runs.
 */
#include "shell/popup.h"

#include <imgui.h>

#include <algorithm>
#include <map>

#include "shell/ui.h"

namespace shell {

void PopUp::created() {
  if (show_when_ready)
    open();
  else
    visible_ = false;
}

// Both animations restart from fixed values, so opening again in the middle of a close begins at
// 1.3 and transparent.
void PopUp::open() {
  scale_.set(1.3);
  opacity_.set(0);
  visible_ = true;
  closing_ = false;
  scale_.start(1, kDuration, Curve::CubicOut);
  opacity_.start(1, kDuration, Curve::CubicOut);
  // Button visibility is settled here, so a text changed later shows or hides its button only at
  // the next open().
  cancel_shown_ = !cancel_text.empty();
  ok_shown_ = !ok_text.empty();
  doing_anim_ = true;
}

void PopUp::close() {
  // Closing starts from full size and opacity even if the opening had not finished.
  scale_.set(1);
  opacity_.set(1);
  doing_anim_ = true;
  closing_ = true;
  scale_.start(1.3, kDuration, Curve::CubicOut);
  opacity_.start(0, kDuration, Curve::CubicOut);
}

void PopUp::ok() { close(); }
void PopUp::cancel() { close(); }

void PopUp::press_ok() {
  // The default ok() starts the close before the callbacks run, so a second click during the fade
  // is dropped here and does not run them twice.
  if (doing_anim_) return;
  ok();
  for (auto& f : ok_button) f();
}

void PopUp::press_cancel() {
  if (doing_anim_) return;
  cancel();
  for (auto& f : cancel_button) f();
}

void PopUp::advance(double dt) {
  if (!doing_anim_) return;
  scale_.advance(dt);
  // Scale and opacity start together with the same duration, so opacity alone decides when both
  // are done.
  bool done = opacity_.advance(dt) || !opacity_.running;
  if (!done) return;
  doing_anim_ = false;
  if (closing_) {
    closing_ = false;
    visible_ = false;
    // Runs only after a close, with the pop-up already marked hidden.
    if (close_anim_fini) close_anim_fini();
  }
}

void TipPopUp::draw_body(float width) {
  std::string w = ui::wrap(body_text, width);
  ImGui::TextUnformatted(w.c_str());
}

void PopUpHost::register_kind(const std::string& type, Factory factory) {
  kinds_[type] = std::move(factory);
}

PopUp* PopUpHost::make_pop_up(const std::string& type, const std::string& title,
                              const std::string& ok_text, const std::string& cancel_text) {
  std::unique_ptr<PopUp> p;
  // The built-in "tip" is matched first, so a factory registered under that name is not consulted.
  if (type == "tip") {
    p = std::make_unique<TipPopUp>();
  } else if (auto it = kinds_.find(type); it != kinds_.end()) {
    p = it->second();
  }
  if (!p) p = std::make_unique<PopUp>(type);  // a layout without behaviour
  p->created();
  // "_" keeps the text the kind came with, while an empty button text hides that button. The texts
  // must be set before open(), which reads them.
  if (title != "_") p->title_text = title;
  if (ok_text != "_") p->ok_text = ok_text;
  if (cancel_text != "_") p->cancel_text = cancel_text;
  p->open();
  PopUp* raw = p.get();
  // Freed after its close animation, outside the advance loop that reports it.
  raw->close_anim_fini = [this, raw] {
    std::erase(order_, raw);
    for (auto& o : owned_)
      if (o.get() == raw) o->close_anim_fini = nullptr;
    dead_.push_back(raw);
  };
  owned_.push_back(std::move(p));
  order_.push_back(raw);
  return raw;
}

void PopUpHost::attach(PopUp* kept) {
  // A second entry would advance and draw the pop-up twice per frame.
  if (std::find(kept_.begin(), kept_.end(), kept) != kept_.end()) return;
  kept_.push_back(kept);
  order_.push_back(kept);
}

// Must be called before the caller destroys an attached pop-up, since the host keeps plain
// pointers.
void PopUpHost::detach(PopUp* kept) {
  std::erase(kept_, kept);
  std::erase(order_, kept);
}

void PopUpHost::advance(double dt) {
  // Works on a copy because a close callback removes entries from order_. A pop-up added during
  // the loop gets its first step on the next call.
  std::vector<PopUp*> now = order_;
  for (PopUp* p : now) p->advance(dt);
  for (PopUp* d : dead_)
    std::erase_if(owned_, [d](const std::unique_ptr<PopUp>& o) { return o.get() == d; });
  dead_.clear();
}

bool PopUpHost::blocking() const {
  return std::any_of(order_.begin(), order_.end(), [](PopUp* p) { return p->doing_anim(); });
}

bool PopUpHost::any_visible() const {
  return std::any_of(order_.begin(), order_.end(), [](PopUp* p) { return p->visible(); });
}

PopUp* PopUpHost::top() const {
  // An attached pop-up keeps the place it got in attach(), even when it is reopened above newer
  // ones.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if ((*it)->visible()) return *it;
  return nullptr;
}

bool PopUpHost::escape() {
  PopUp* p = top();
  // During an animation the key is consumed without effect; false comes back only when no pop-up
  // is visible.
  if (!p || p->doing_anim()) return p != nullptr;
  p->press_cancel();
  return true;
}

// Attached pop-ups are forgotten, not destroyed, and need attach() again.
void PopUpHost::clear() {
  order_.clear();
  kept_.clear();
  owned_.clear();
  dead_.clear();
}

void PopUpHost::draw(bool take_focus) {
  ImGuiIO& io = ImGui::GetIO();
  const float s = ui::scale();
  int n = 0;
  // A copy again, since the button callbacks below may change order_.
  for (PopUp* p : std::vector<PopUp*>(order_)) {
    if (!p->visible()) continue;
    // n counts visible pop-ups, so window names belong to a position in the stack, not to a
    // particular pop-up.
    ui::Id id(n++);
    // A dimmed backdrop that takes every pointer event from the screen below.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::SetNextWindowBgAlpha(0.45f * p->opacity());
    std::string back = "##popup_back" + std::to_string(n);
    ImGui::Begin(
        back.c_str(), nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();

    float w = std::min(io.DisplaySize.x * 0.9f, 760 * s);
    float k = p->scale();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), 0,
                            ImVec2(0.5f, 0.5f));
    // Width follows the animation and height fits the content: a 760 wide pop-up starts opening at
    // 988 (760 * 1.3).
    ImGui::SetNextWindowSize(ImVec2(w * k, 0));
    if (take_focus) ImGui::SetNextWindowFocus();
    ui::Alpha alpha(p->opacity());
    std::string name = "##popup" + std::to_string(n);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::SetWindowFontScale(k);
    float inner = ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted(p->title_text.c_str());
    {
      // A rule under the title as wide as the body (Separator needs last frame's size).
      ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + inner, at.y),
                                          ImGui::GetColorU32(ImGuiCol_Separator), 1.5f * s);
      ImGui::Dummy(ImVec2(inner, 4 * s));
    }
    ImGui::BeginGroup();
    p->draw_body(inner);
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0, 8 * s));
    int buttons = (p->ok_shown() ? 1 : 0) + (p->cancel_shown() ? 1 : 0);
    // With inner 400 and spacing 8, two buttons get 196 each and a single one gets 400. Zero
    // buttons skip the division.
    float bw = buttons ? (inner - ImGui::GetStyle().ItemSpacing.x * (buttons - 1)) / buttons : 0;
    if (p->cancel_shown()) {
      if (ui::button(p->cancel_text.c_str(), bw)) p->press_cancel();
      if (p->ok_shown()) ImGui::SameLine();
    }
    if (p->ok_shown() && ui::button(p->ok_text.c_str(), bw)) p->press_ok();
    ImGui::End();
  }
}

}  // namespace shell
