#pragma once
// Events and event channels. A channel keeps its events sorted by start and resumes its search
// from the previous frame, so playback costs constant time per channel per frame.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/beat_time.h"
#include "core/easing.h"

namespace core {

struct Color {
  double r = 1, g = 1, b = 1, a = 1;
  static Color from_rgb8(int r, int g, int b);
  // "#rrggbb"
  static Color from_hex(std::string_view hex);
  friend bool operator==(const Color&, const Color&) = default;
};

enum class Channel : std::uint8_t {
  x,
  y,
  rotate,
  alpha,
  undivided_speed,
  speed,
  scale_x,
  scale_y,
  color,
  text,
};
constexpr int channel_count = 10;

std::string_view channel_name(Channel c);
// False when the name is not a channel.
bool channel_from_name(std::string_view name, Channel& out);
// Value a channel gives when no event governs it (numbers only; colour white, text empty).
double channel_default(Channel c);

// Bumped by every change of an event field a channel caches, so channels know when to look again.
inline std::uint64_t model_revision = 0;
// Where this thread counts those changes: model_revision, except on a thread that builds events
// nobody else sees yet (the chart reader's workers), which counts into a sink of its own.
inline thread_local std::uint64_t* revision_sink = &model_revision;
// Bumped whenever event seconds are worked out again from beats (a tempo change).
inline std::uint64_t times_revision = 0;

// A field that reads like its value and counts every write into model_revision.
template <typename T>
class Tracked {
 public:
  constexpr Tracked(T v = T{}) : v_(v) {}
  Tracked(const Tracked& o) : v_(o.v_) {}
  Tracked& operator=(const Tracked& o) { return *this = o.v_; }
  Tracked& operator=(T v) {
    v_ = v;
    ++*revision_sink;
    return *this;
  }
  Tracked& operator+=(T v) { return *this = v_ + v; }
  Tracked& operator-=(T v) { return *this = v_ - v; }
  operator T() const { return v_; }
  T get() const { return v_; }

 private:
  T v_;
};

// Colour, text, Bézier and formula data live apart: most events are plain numbers.
struct EventExtra {
  Color start_color, end_color;
  std::string start_text, end_text;
  std::array<double, 4> bezier_points{0.0, 0.0, 0.0, 0.0};
  std::string custom_function = "x";
  std::unique_ptr<CustomFunction> parsed;  // null while the text is "x"
};

struct Event;
using EventPtr = std::shared_ptr<Event>;

struct Event {
  BeatTime start_time, end_time;  // assign through set_start_time/set_end_time
  Tracked<double> start_value = 0.0, end_value = 0.0;
  Tracked<std::int32_t> easing_mode = 0;
  Tracked<std::int32_t> easing_type = 1;
  std::int32_t link_group = 0;
  Channel type = Channel::x;
  Tracked<double> start_time_second = 0.0, end_time_second = 0.0;
  double bpm_factor = 1.0;
  std::int32_t from_line = 0;
  std::int32_t from_layer = 0;
  std::uint32_t batch_mark = 0;    // one-pass batch removal
  std::uint32_t speed_points = 0;  // authored speed events: how many points are cut from it
  std::unique_ptr<EventExtra> extra;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set_start_time(const BeatTime& t);
  void set_end_time(const BeatTime& t);
  // Recomputes both seconds from the triples (after a tempo change).
  void reload_seconds();

  EventExtra& ext();  // counts as a change: the caller may write through it
  const std::array<double, 4>& bezier_points() const;
  void set_bezier_points(const std::array<double, 4>& p) { ext().bezier_points = p; }
  const std::string& custom_function() const;
  void set_custom_function(std::string text);  // parses it
  Color start_color() const { return extra ? extra->start_color : Color{}; }
  Color end_color() const { return extra ? extra->end_color : Color{}; }
  const std::string& start_text() const;
  const std::string& end_text() const;

  // Eased progress for progress p in [0, 1] by the easing mode.
  double eased(double p) const;
};

// A speed point: the speed from its second on (speed is a step function of time) and the floor
// distance travelled up to it. Points are cut from an authored speed event, `from`, and live in
// their layer's speed channel as plain values: a chart holds hundreds of thousands of them.
struct SpeedPoint {
  double start_time_second = 0.0;
  double start_value = 0.0;
  double floor_position = 0.0;
  const Event* from = nullptr;
};

// A fresh event with the fields copied from `old`; shares nothing mutable with it.
EventPtr event_duplicate(const Event& old);

// What a repair (make_event_ok, make_note_ok) did to its object.
struct Repair {
  bool swapped = false;  // start and end exchanged
  bool clipped = false;  // a time moved to fit (a neighbour, or a tap's end to its start)
  bool removed = false;  // taken out of its line: callers must drop it from selections
  bool kept() const { return !swapped && !clipped && !removed; }
};

// A number channel's value for eased progress e (a result that is not finite shows as 0).
inline double ramp_value(double from, double change, double e) {
  double v = from + change * e;
  return std::isfinite(v) ? v : 0.0;
}

// Progress of an event from `start` lasting `span` at `now`, in [0, 1] (not a number for a
// zero-length event at its start).
inline double ramp_progress(double now, double start, double span) {
  double p = (now - start) / span;
  return p < 0 ? 0 : (p > 1 ? 1 : p);
}

// The numbers a channel eases by while one event governs it, copied out of the event.
struct Ramp {
  double start = 0, span = 0, from = 0, change = 0;
  const CustomFunction* formula = nullptr;  // easing mode 2 (none: plain progress)
  std::int32_t mode = 0, ease = 1;

  double eased(double p) const {
    return mode == 2 ? (formula ? formula->eval(p) : p) : get_ease(ease, p);
  }
};

// The eased progress a colour or text event shows at progress p: a zero-length event shows its
// end state, and an ease that gives no number the plain progress.
inline double look_ease(EaseFunction ease, double p) {
  double q = std::isnan(p) ? 1.0 : p;
  double e = ease(q);
  return std::isfinite(e) ? e : q;
}
Color mix_color(const Color& from, const Color& to, double ease);

// How a text event's text follows its eased progress: typed on (or taken back) a code point at
// a time when one text starts the other, otherwise switched halfway. Views into the event.
class TextRamp {
 public:
  TextRamp() = default;
  TextRamp(std::string_view from, std::string_view to);
  // Which text shows at eased progress e, as a number: the same number, the same text.
  long long step(double e) const;
  std::string_view text(long long step) const;

 private:
  enum class Kind : std::uint8_t { same, grow, shrink, swap };
  std::string_view from_, to_;
  long long from_len_ = 0, to_len_ = 0;
  Kind kind_ = Kind::same;
};

// Add and remove events through add/remove (or a layer), so the cached search window stays right.
class alignas(64) EventManager {
  // Steady playback reads and writes only the first two cache lines.
  double win_lo_ = 1, win_hi_ = 0;  // while now stays in [lo, hi) the governing event stays
  std::uint64_t rev_ = ~0ull;
  // The current event's numbers, so playback need not touch the event itself.
  Ramp ramp_;
  double last_p_ = -1;

 public:
  double value = 0.0;
  int current_idx = -1;
  Channel type;

 private:
  bool point_ok_ = false;
  double point_fp_ = 0, point_v_ = 0, point_s_ = 0;
  double last_now_ = 0.0;  // written every frame: kept in the second line

 public:
  explicit EventManager(Channel type);

  std::vector<EventPtr> list;  // by start_time_second, ties in insertion order
  // The speed channel holds points instead of events, ordered the same way.
  std::vector<SpeedPoint> points;
  Event* current = nullptr;
  Color color_value;
  std::string_view text_value;  // points into an event of this channel
  bool updates_every_frame = true;

  void add(const EventPtr& event);
  // Files many at once in one merge; ties keep the channel's events first, then the given order.
  void add_many(std::vector<EventPtr> events);
  // Removes every event whose batch_mark equals mark, in one pass; returns how many went.
  std::size_t remove_marked(std::uint32_t mark);
  // Sorts by start seconds again after they were recomputed (a tempo change), keeping ties.
  void resort();
  // Forget the cached search window (after touching `list` or point floor positions directly).
  // Counts as a change of the model: playback that stepped through the channel looks again.
  void invalidate() {
    win_lo_ = 1, win_hi_ = 0;
    ++*revision_sink;
  }
  // Removes by identity; false when the event is not here.
  bool remove(const Event* event);
  // Speed channel: files a run of points in time order, each after the points that start with
  // it (as filing them one by one would); takes out every point cut from `from`.
  void add_points(const SpeedPoint* run, std::size_t count);
  void remove_points_of(const Event* from);
  // The same for several events at once; `from` sorted by address.
  void remove_points_of(const std::vector<const Event*>& from);
  // How many events (or points) the channel holds.
  std::size_t size() const { return type == Channel::speed ? points.size() : list.size(); }
  bool empty() const { return size() == 0; }
  int index_of(const Event* event) const;
  void reload_current();
  // The frame update for the clock at `now`. Until the clock leaves [window_lo, window_hi) the
  // same event governs (or none, or the same speed point), and a number channel's value is
  // ramp_value of the ramp's numbers: playback may work it out without the channel.
  void update(double now);
  double window_lo() const { return win_lo_; }
  double window_hi() const { return win_hi_; }
  // An event governs (number, colour and text channels).
  bool governs() const { return current_idx >= 0 && current; }
  // The governing event's numbers, while governs().
  const Ramp& ramp() const { return ramp_; }
  // True when no clock can change the value from what an empty channel gives (no events, or
  // events that hold 0 throughout on a channel whose default is 0; for speed, no points or only
  // points of speed 0 at floor 0).
  bool is_static() const;
  // Recomputes value from current at `now`.
  void get_value(double now);
  nlohmann::json to_array_nvo() const;

  static double bound(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
  void reset_value();

  // Speed channels: the current point's values, for the floor distance without touching it.
  bool has_point() const { return point_ok_; }
  double point_floor() const { return point_fp_; }
  double point_value() const { return point_v_; }
  double point_start() const { return point_s_; }

 private:
  void set_window();
  void update_points(double now);
  void set_point_window();
  void sync_starts();
  std::vector<double> starts_;        // list's start seconds side by side, for the search
  std::uint64_t starts_rev_ = ~0ull;  // times_revision when starts_ was read
};

class EventManagerSpeed : public EventManager {
 public:
  EventManagerSpeed() : EventManager(Channel::speed) {}
};
class EventManagerColor : public EventManager {
 public:
  EventManagerColor() : EventManager(Channel::color) {}
};
class EventManagerText : public EventManager {
 public:
  EventManagerText() : EventManager(Channel::text) {}
};

// The first `count` characters (UTF-8 code points) of text.
std::string_view utf8_prefix(std::string_view text, long long count);
std::size_t utf8_length(std::string_view text);

// A time as files hold it: a denominator of 0 or less means whole beats, written [w, 0, 1].
inline BeatTime file_time(const BeatTime& t) { return t.den > 0 ? t : BeatTime(t.whole, 0, 1); }

// One current event record for an event of channel `type`.
nlohmann::json event_to_record(const Event& e);

}  // namespace core
