#pragma once
// Events and event channels. A channel keeps its events sorted by start and resumes its search
// from the previous frame, so playback costs constant time per channel per frame.
#include <array>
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
  double start_value = 0.0, end_value = 0.0;
  std::int32_t easing_mode = 0;
  std::int32_t easing_type = 1;
  std::int32_t link_group = 0;
  Channel type = Channel::x;
  double start_time_second = 0.0, end_time_second = 0.0;
  double floor_position = 0.0;  // speed points only
  double bpm_factor = 1.0;
  std::vector<EventPtr> child;  // undivided speed events: their speed points
  std::int32_t from_line = 0;
  std::int32_t from_layer = 0;
  std::unique_ptr<EventExtra> extra;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set_start_time(const BeatTime& t);
  void set_end_time(const BeatTime& t);
  // Recomputes both seconds from the triples (after a tempo change).
  void reload_seconds();

  EventExtra& ext();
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

// A fresh event with the fields copied from `old`; shares nothing mutable with it.
EventPtr event_duplicate(const Event& old);

class EventManager {
 public:
  explicit EventManager(Channel type);
  virtual ~EventManager() = default;

  Channel type;
  std::vector<EventPtr> list;  // by start_time_second, ties in insertion order
  Event* current = nullptr;
  int current_idx = -1;
  double value = 0.0;
  Color color_value;
  std::string_view text_value;  // points into an event of this channel
  bool updates_every_frame = true;

  void add(const EventPtr& event);
  // Removes by identity; false when the event is not here.
  bool remove(const Event* event);
  int index_of(const Event* event) const;
  void reload_current();
  // The frame update for the clock at `now`.
  void update(double now);
  // Recomputes value from current at `now`.
  void get_value(double now);
  nlohmann::json to_array_nvo() const;

  static double bound(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
  void reset_value();

 private:
  double last_now_ = 0.0;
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
