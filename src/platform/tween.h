#pragma once
// Property animations. A Tween is a sequence of steps; each step holds tracks that run in
// parallel (a property moving, a wait, a call). The runner steps every live tween by the frame's
// dt. A tween may be bound to an owner (weak_ptr): when the owner goes, the tween stops, so a
// tween never writes through a dangling pointer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class Transition { Linear, Sine, Quad, Cubic, Circ, Expo, Back };
enum class Ease { In, Out, InOut };

// t in [0, 1] -> eased progress; Linear ignores ease.
double ease_value(Transition trans, Ease ease, double t);

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  // Each call appends a new step unless parallel() was called just before it, in which case
  // it joins the last step. Property tracks read their start value when their step begins.
  Tween& property(float* target, float to, double duration, Transition trans = Transition::Linear,
                  Ease ease = Ease::InOut);
  Tween& property(double* target, double to, double duration, Transition trans = Transition::Linear,
                  Ease ease = Ease::InOut);
  // A setter with explicit start and end values.
  Tween& method(std::function<void(double)> setter, double from, double to, double duration,
                Transition trans = Transition::Linear, Ease ease = Ease::InOut);
  Tween& interval(double duration);
  Tween& callback(std::function<void()> call);
  Tween& parallel();
  // Delay applied to the track added last, inside its step.
  Tween& delay(double seconds);

  Tween& on_finished(std::function<void()> call);
  Tween& bind(std::weak_ptr<void> owner);

  void kill() { killed_ = true; }
  bool finished() const { return finished_; }
  bool running() const { return !finished_ && !killed_; }
  double elapsed() const { return elapsed_; }
  double total_duration() const;

  // Advances by dt; returns false once it is finished or killed.
  bool step(double dt);

 private:
  struct Track {
    double delay = 0;
    double duration = 0;
    Transition trans = Transition::Linear;
    Ease ease = Ease::InOut;
    float* fptr = nullptr;
    double* dptr = nullptr;
    std::function<void(double)> setter;
    std::function<void()> call;
    double from = 0, to = 0;
    bool started = false, done = false;
  };
  struct Step {
    std::vector<Track> tracks;
    double length() const;
  };
  Track& add(Track track);
  void apply(Track& t, double local);

  std::vector<Step> steps_;
  size_t current_ = 0;
  double step_time_ = 0;
  double elapsed_ = 0;
  bool next_parallel_ = false;
  bool finished_ = false;
  bool killed_ = false;
  bool bound_ = false;
  std::weak_ptr<void> owner_;
  std::function<void()> on_finished_;
};

class TweenRunner {
 public:
  std::shared_ptr<Tween> create();
  void step(double dt);
  void kill_all();
  size_t count() const { return tweens_.size() + added_.size(); }

 private:
  std::vector<std::shared_ptr<Tween>> tweens_;
  std::vector<std::shared_ptr<Tween>> added_;  // created during step(): start next step
  bool stepping_ = false;
};

// Frame animation for a sprite grid: which cell shows when.
struct FrameAnimation {
  struct Key {
    double time;
    int cell;
  };
  std::vector<Key> keys;  // in time order
  double length = 0;
  bool loop = false;
  // Cells first..last, one every cell_time.
  static FrameAnimation sequence(int first, int last, double cell_time, double length,
                                 bool loop = false);
};

class FramePlayer {
 public:
  void add(const std::string& name, FrameAnimation anim);
  const FrameAnimation* get(const std::string& name) const;
  bool play(const std::string& name);
  void stop() { playing_ = false; }
  void step(double dt);
  bool playing() const { return playing_; }
  int cell() const { return cell_; }
  void set_cell(int cell) { cell_ = cell; }
  double position() const { return time_; }
  const std::string& current() const { return current_; }
  std::function<void(const std::string&)> on_finished;

 private:
  void seek_cell();
  std::vector<std::pair<std::string, FrameAnimation>> anims_;
  std::string current_;
  const FrameAnimation* anim_ = nullptr;
  double time_ = 0;
  int cell_ = 0;
  bool playing_ = false;
};

// Source rectangle of a cell counted row by row from the top left.
struct CellRect {
  int x, y, w, h;
};
CellRect grid_cell(int cell, int columns, int rows, int image_w, int image_h);

}  // namespace platform
