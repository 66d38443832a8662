#pragma once
// The rules of the common controls, kept apart from drawing so each can be tested alone. The
// ImGui controls hold one of these and forward presses and edits to it.
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace shell {

// A button that cycles through texts.
class SelectButton {
 public:
  std::vector<std::string> selections;
  std::function<void(int)> changed;

  int current_select() const { return current_select_; }
  const std::string& current_select_string() const { return current_select_string_; }
  // Every assignment notifies, even to the same index; past the end wraps to 0.
  void set_current_select(int v);
  void press() { set_current_select(current_select_ + 1); }

 private:
  int current_select_ = 0;
  std::string current_select_string_;
};

// A row of toggle tabs; exactly one is pressed.
class SelectTab {
 public:
  std::function<void(int)> select;

  void set_texts(std::vector<std::string> texts);
  const std::vector<std::string>& texts() const { return texts_; }
  int current_select() const { return current_select_; }
  // Clamps to the last tab; sends nothing.
  void set_current_select(int v);
  // A tab pressed by the user: notifies.
  void press(int id);
  bool pressed(int id) const { return id == current_select_; }

 private:
  std::vector<std::string> texts_;
  int current_select_ = 0;
};

// A number field with step buttons that wraps around instead of clamping.
class NumberBox {
 public:
  double step = 1.0;
  double max_value = 5.0;
  double min_value = 0.0;
  bool integer_mode = false;
  std::function<void(double)> value_changed;

  void set_value(double v);
  double value() const { return value_; }
  // What the box reports: whole in integer mode.
  double box_value() const;
  const std::string& text() const { return text_; }
  void decrement() { set_value(value_ - step); }
  void increment() { set_value(value_ + step); }
  // A submitted field. Text that is not a number, a number that is not finite, or one outside
  // min_value..max_value is refused: the old value stays and is shown again, an error message
  // says why, and false is returned. The step buttons still wrap around.
  bool submit(const std::string& text);
  // Shows v without notifying (a view loading its model's value).
  void show_value(double v);

 private:
  double value_ = 0.0;
  std::string text_ = "0";
};

// A spin box with four step buttons and a preset menu.
class ValuePick {
 public:
  enum Preset { kRandom = 0, kDefault = 1, kMax = 2, kMiddle = 3, kMin = 4 };

  double step = 1.0;
  double max_value = 100.0;
  double min_value = 0.0;
  double value_add_small = 50.0;
  double value_add_big = 100.0;
  bool allow_greater = true;
  bool allow_lesser = true;
  std::function<void(double)> changed;

  // Fixes the default value; until then set_value stores without rounding or limits.
  void build();
  bool built() const { return built_; }
  void set_value(double v);
  double value() const { return value_; }
  double default_value() const { return default_value_; }
  // Index 0..3: -big, -small, +small, +big.
  void step_button(int index);
  void preset(int index, std::mt19937* rng = nullptr);

 private:
  double value_ = 0.0;
  double default_value_ = 0.0;
  bool built_ = false;
};

// Shows and hides a target; the button itself dims while its target is hidden.
class VisibleButton {
 public:
  bool* target = nullptr;
  void set_value(bool v);
  bool value() const { return value_; }
  void press() { set_value(!value_); }
  float opacity() const { return value_ ? 1.0f : 0.25f; }

 private:
  bool value_ = false;
};

// A drag handle: moves its target by drags and puts it back on a double tap.
class MoveButton {
 public:
  struct Vec {
    float x = 0, y = 0;
  };
  MoveButton() = default;
  explicit MoveButton(Vec default_position)
      : default_position_(default_position), position_(default_position) {}
  Vec position() const { return position_; }
  void set_position(Vec p) { position_ = p; }
  void drag(float dx, float dy) {
    position_.x += dx;
    position_.y += dy;
  }
  // A press at time t (seconds); the second press within the window resets.
  void tap(double t);
  Vec default_position() const { return default_position_; }

  static constexpr double kDoubleTapSeconds = 0.35;

 private:
  Vec default_position_{};
  Vec position_{};
  std::optional<double> last_tap_;
};

// The tip box of a ToolTipButton: where it opens and when it goes.
class ToolTip {
 public:
  std::string title = "Title";
  std::string body = "Body";

  // Opens at the pointer, kept inside the window.
  void open(float pointer_x, float pointer_y, float box_w, float box_h, float window_w,
            float window_h);
  // Any input event anywhere: the first after opening passes, the next closes the box.
  void on_input_event();
  bool is_open() const { return open_; }
  float x() const { return x_; }
  float y() const { return y_; }

 private:
  bool open_ = false;
  bool just_opened_ = false;
  float x_ = 0, y_ = 0;
};

}  // namespace shell
