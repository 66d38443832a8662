#pragma once
// Pop-up dialogs: open and close with a 0.5 s scale-and-fade, block all input while animating,
// and, when made by the factory, free themselves after closing. Kinds draw their own bodies.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/anim.h"

namespace shell {

class PopUp {
 public:
  static constexpr double kDuration = 0.5;

  explicit PopUp(std::string type) : type_(std::move(type)) {}
  virtual ~PopUp() = default;

  const std::string& type() const { return type_; }
  std::string title_text = "Title";
  std::string ok_text = "OK";
  std::string cancel_text = "Cancel";
  bool show_when_ready = false;

  // Confirm actions added by callers run with the closing.
  std::vector<std::function<void()>> ok_button;
  std::vector<std::function<void()>> cancel_button;
  std::function<void()> close_anim_fini;

  void created();  // hides, or opens when show_when_ready
  void open();
  void close();
  virtual void ok();
  virtual void cancel();
  void press_ok();
  void press_cancel();

  void advance(double dt);
  bool doing_anim() const { return doing_anim_; }
  bool visible() const { return visible_; }
  bool ok_shown() const { return ok_shown_; }
  bool cancel_shown() const { return cancel_shown_; }
  float scale() const { return static_cast<float>(scale_.value); }
  float opacity() const { return static_cast<float>(opacity_.value); }

  // The body between the title and the buttons (ImGui); the tip kind shows body_text.
  virtual void draw_body(float width) { (void)width; }
  // Minimum body size in unscaled units.
  virtual float body_height() const { return 160; }

 private:
  std::string type_;
  bool visible_ = false;
  bool doing_anim_ = false;
  bool closing_ = false;
  bool ok_shown_ = true, cancel_shown_ = true;
  Anim scale_, opacity_;
};

class TipPopUp : public PopUp {
 public:
  TipPopUp() : PopUp("tip") {}
  std::string body_text = "TEXT";
  void draw_body(float width) override;
};

// The pop-ups of the current screen, drawn above it in creation order.
class PopUpHost {
 public:
  // Layout defaults of each kind; "_" keeps them, "" hides a button.
  PopUp* make_pop_up(const std::string& type, const std::string& title = "_",
                     const std::string& ok_text = "_", const std::string& cancel_text = "_");
  // A pop-up that a screen keeps (such as its export pop-up): drawn here, never freed here.
  void attach(PopUp* kept);
  void detach(PopUp* kept);

  void advance(double dt);
  // Draws every visible pop-up (ImGui); call after the screen's own widgets. take_focus false
  // leaves the keyboard and the pointer to a window drawn above them (the file chooser): a
  // pop-up that grabbed focus every frame would cancel every press on that window.
  void draw(bool take_focus = true);
  // True while any pop-up animates: every input event is taken.
  bool blocking() const;
  // True while a pop-up is shown (its dimmed backdrop takes the pointer from the screen).
  bool any_visible() const;
  // Esc on desktop: cancels the top pop-up; true when one took it.
  bool escape();
  void clear();
  std::size_t size() const { return owned_.size() + kept_.size(); }
  PopUp* top() const;

  // Registry of kinds: the factory builds "tip" itself and asks here for the others.
  using Factory = std::function<std::unique_ptr<PopUp>()>;
  void register_kind(const std::string& type, Factory factory);

 private:
  std::vector<std::unique_ptr<PopUp>> owned_;
  std::vector<PopUp*> kept_;
  std::vector<PopUp*> order_;  // drawing order, oldest first
  std::vector<PopUp*> dead_;
  std::map<std::string, Factory> kinds_;  // closed factory pop-ups, freed after the advance
};

}  // namespace shell
