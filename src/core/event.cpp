/*
 * Finds the event that governs a channel at a time in seconds and works out its eased value.
 * EventManager keeps events sorted by start second, mirrors those starts in starts_, and remembers
 * the stretch of time in which the governing event cannot change, so that most updates need no
 * search. The speed channel follows a sorted list of points instead and has its own update path.
 * Whatever edits the list or the points must call invalidate, and code that changes start times in
 * place must also clear starts_, because sync_starts compares only sizes. The remaining code mixes
 * colours and texts and turns events into JSON records.
 */
#include "core/event.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace core {

namespace {
// Indexed by the value of Channel, so the order must follow that enum.
constexpr std::array<std::string_view, channel_count> names = {
    "x", "y", "rotate", "alpha", "undivided_speed", "speed", "scale_x", "scale_y", "color", "text"};
// The accessors below return references, so the values used for an event without extra data must
// outlive the call.
const std::string empty_text;
const std::array<double, 4> zero_bezier{0.0, 0.0, 0.0, 0.0};
const std::string plain_formula = "x";

// A character that is not a hex digit counts as 0 instead of failing.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
}  // namespace

Color Color::from_rgb8(int r, int g, int b) {
  auto c = [](int v) { return static_cast<double>(std::clamp(v, 0, 255)) / 255.0; };
  return {c(r), c(g), c(b), 1.0};
}

// "#FF8000" gives the bytes 255, 128 and 0. Fewer than six digits give a default Color, and digits
// after the sixth are ignored.
Color Color::from_hex(std::string_view hex) {
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  if (hex.size() < 6) return {};
  auto byte = [&](int i) { return hexval(hex[i]) * 16 + hexval(hex[i + 1]); };
  return from_rgb8(byte(0), byte(2), byte(4));
}

std::string_view channel_name(Channel c) { return names[static_cast<int>(c)]; }

// An unknown name leaves `out` as it was.
bool channel_from_name(std::string_view name, Channel& out) {
  for (int i = 0; i < channel_count; ++i)
    if (names[i] == name) {
      out = static_cast<Channel>(i);
      return true;
    }
  return false;
}

double channel_default(Channel c) {
  switch (c) {
    case Channel::undivided_speed:
      return 10.0;
    case Channel::scale_x:
    case Channel::scale_y:
      return 1.0;
    default:
      return 0.0;
  }
}

// Seconds are stored beside the beats and are not derived on reading, so assigning start_time
// directly would leave start_time_second behind.
void Event::set_start_time(const BeatTime& t) {
  start_time = t;
  start_time_second = Tools::array_beat_to_second(t, bpm_factor);
}

void Event::set_end_time(const BeatTime& t) {
  end_time = t;
  end_time_second = Tools::array_beat_to_second(t, bpm_factor);
}

// The new times_revision tells EventManager::add that start seconds copied earlier may be out of
// date.
void Event::reload_seconds() {
  ++times_revision;
  start_time_second = Tools::array_beat_to_second(start_time, bpm_factor);
  end_time_second = Tools::array_beat_to_second(end_time, bpm_factor);
}

// The way in for writers: it counts as a change even if nothing is written, and it creates the
// extra block. Readers use the accessors below, which do neither.
EventExtra& Event::ext() {
  ++*revision_sink;
  if (!extra) extra = std::make_unique<EventExtra>();
  return *extra;
}

const std::array<double, 4>& Event::bezier_points() const {
  return extra ? extra->bezier_points : zero_bezier;
}

const std::string& Event::custom_function() const {
  return extra ? extra->custom_function : plain_formula;
}

// The formula "x" keeps no parser. eased() treats a missing parser as plain progress, so the
// result is the same at less cost.
void Event::set_custom_function(std::string text) {
  EventExtra& x = ext();
  x.custom_function = std::move(text);
  if (x.custom_function == "x")
    x.parsed.reset();
  else
    x.parsed = std::make_unique<CustomFunction>(x.custom_function);
}

const std::string& Event::start_text() const { return extra ? extra->start_text : empty_text; }
const std::string& Event::end_text() const { return extra ? extra->end_text : empty_text; }

double Event::eased(double p) const {
  if (easing_mode == 2) return extra && extra->parsed ? extra->parsed->eval(p) : p;
  // Mode 1 keeps its Bézier points for the pickers; the ease number decides the value.
  return get_ease(easing_type, p);
}

// The extra block is made only when the old event has one, so that plain events stay small.
EventPtr event_duplicate(const Event& old) {
  auto e = std::make_shared<Event>();
  e->set_start_time(old.start_time);
  e->set_end_time(old.end_time);
  e->start_value = old.start_value;
  e->end_value = old.end_value;
  if (old.extra) {
    EventExtra& x = e->ext();
    x.start_color = old.extra->start_color;
    x.end_color = old.extra->end_color;
    x.start_text = old.extra->start_text;
    x.end_text = old.extra->end_text;
    x.bezier_points = old.extra->bezier_points;
  }
  e->easing_mode = old.easing_mode;
  // The formula is not copied with the other extra fields because the new event needs a parser of
  // its own, and set_custom_function makes it.
  if (old.custom_function() != "x") e->set_custom_function(old.custom_function());
  e->easing_type = old.easing_type;
  e->link_group = old.link_group;
  e->type = old.type;
  return e;
}

EventManager::EventManager(Channel t) : type(t) { reset_value(); }

void EventManager::reset_value() {
  value = channel_default(type);
  color_value = Color{};
  text_value = {};
}

// An event goes after those with the same start: with starts 0, 1, 1, 2 a new start of 1 lands at
// index 3. The first two tests spare the search at either end.
void EventManager::add(const EventPtr& event) {
  invalidate();
  // Seconds may have been worked out again since the last look (a tempo change).
  if (starts_rev_ != times_revision) starts_.clear();
  sync_starts();
  double t = event->start_time_second;
  std::size_t at;
  if (list.empty() || t < starts_.front())
    at = 0;
  else if (t >= starts_.back())
    at = list.size();
  else
    at = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), t) -
                                  starts_.begin());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), event);
  // Inserted at the same index as in the list; with the sizes still equal, the next sync_starts
  // has nothing to read again.
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at), t);
}

// Sorts the new events once and merges them in, instead of shifting the list for each one.
void EventManager::add_many(std::vector<EventPtr> events) {
  if (events.empty()) return;
  auto before = [](const EventPtr& a, const EventPtr& b) {
    return a->start_time_second < b->start_time_second;
  };
  // One by one, an event at or before the first start goes first; otherwise after its equals.
  if (!list.empty() && events.size() == 1) return add(events.front());
  // The stable sort keeps the given order among equal starts, and the merge takes events already
  // in the list first. Old starts 1, 2 and new starts 2, 0 become new 0, old 1, old 2, new 2.
  std::stable_sort(events.begin(), events.end(), before);
  std::vector<EventPtr> out;
  out.reserve(list.size() + events.size());
  std::merge(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()),
             std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()),
             std::back_inserter(out), before);
  list = std::move(out);
  invalidate();
  starts_.clear();
  sync_starts();
}

// Removes a whole batch in one pass; the caller sets batch_mark on the events beforehand. The
// mirror is rebuilt because the erased positions are not known here.
std::size_t EventManager::remove_marked(std::uint32_t mark) {
  std::size_t n = std::erase_if(list, [mark](const EventPtr& e) { return e->batch_mark == mark; });
  if (n) {
    invalidate();
    starts_.clear();
    sync_starts();
  }
  return n;
}

void EventManager::resort() {
  auto before = [](const EventPtr& a, const EventPtr& b) {
    return a->start_time_second < b->start_time_second;
  };
  // Tempos above zero keep the order: sorting is the rare case.
  if (!std::is_sorted(list.begin(), list.end(), before))
    std::stable_sort(list.begin(), list.end(), before);
  // Sorting leaves the size as it was, so sync_starts would keep the old order if the mirror were
  // not emptied.
  starts_.clear();
  reload_current();
}

// Equal sizes are taken to mean that the mirror is up to date. A caller that knows start times
// have changed in place has to clear starts_ first.
void EventManager::sync_starts() {
  starts_rev_ = times_revision;
  if (starts_.size() == list.size()) return;
  starts_.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) starts_[i] = list[i]->start_time_second;
}

// `run` must already be sorted by start: the append copies it as it stands and the merge relies on
// it.
void EventManager::add_points(const SpeedPoint* run, std::size_t count) {
  if (!count) return;
  invalidate();
  // Ramps follow one another: the points go at the end.
  if (points.empty() || run[0].start_time_second >= points.back().start_time_second) {
    points.insert(points.end(), run, run + count);
    return;
  }
  // Overlapping ramps: a merge, the points already there first among equal starts.
  std::vector<SpeedPoint> out;
  out.reserve(points.size() + count);
  std::merge(points.begin(), points.end(), run, run + count, std::back_inserter(out),
             [](const SpeedPoint& a, const SpeedPoint& b) {
               return a.start_time_second < b.start_time_second;
             });
  points = std::move(out);
}

void EventManager::remove_points_of(const Event* from) {
  std::erase_if(points, [from](const SpeedPoint& p) { return p.from == from; });
  invalidate();
}

// `from` must be sorted by address, as the binary search would otherwise miss events and leave
// their points behind.
void EventManager::remove_points_of(const std::vector<const Event*>& from) {
  std::erase_if(points, [&from](const SpeedPoint& p) {
    return std::binary_search(from.begin(), from.end(), p.from);
  });
  invalidate();
}

int EventManager::index_of(const Event* event) const {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == event) return static_cast<int>(i);
  return -1;
}

bool EventManager::remove(const Event* event) {
  int i = index_of(event);
  if (i < 0) return false;
  list.erase(list.begin() + i);
  // The list is already one shorter here, so a mirror that was in step is longer by exactly one.
  // Any other mirror is left to sync_starts.
  if (starts_.size() == list.size() + 1) starts_.erase(starts_.begin() + i);
  invalidate();
  return true;
}

// Keeps current_idx and only takes the pointer again, so the next update can resume near the old
// place. An index past the end gets the last event for now; update() brings the index itself back
// into range.
void EventManager::reload_current() {
  invalidate();
  if (type == Channel::speed) {
    // The point itself is read again by the next update; only whether one is held matters.
    if (points.empty()) {
      current_idx = -1;
      reset_value();
    }
    point_ok_ = current_idx >= 0;
    return;
  }
  starts_.clear();  // re-read: times may have changed with the re-sort
  sync_starts();
  if (list.empty()) {
    current = nullptr;
    current_idx = -1;
    reset_value();
  } else if (current_idx < 0) {
    current = nullptr;
  } else if (current_idx < static_cast<int>(list.size())) {
    current = list[current_idx].get();
  } else {
    current = list.back().get();
  }
  // Never leave a text view into an event that may be gone.
  if (type == Channel::text) {
    text_value = {};
    if (current && current_idx >= 0) get_value(last_now_);
  }
}

namespace {
// While the clock stays in [lo, hi) the event (or point) at idx keeps governing.
template <typename StartOf>
void window_at(int n, int idx, StartOf start_of, double& lo, double& hi) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  lo = n == 0 || idx < 0 ? -inf : start_of(idx);
  hi = n == 0 ? inf : (idx + 1 < n ? start_of(idx + 1) : inf);
}
}  // namespace

// Copies what the fast path of update() needs out of the event, so that a frame inside the window
// does not touch the event. starts_ must be in step with the list by now.
void EventManager::set_window() {
  window_at(
      static_cast<int>(list.size()), current_idx, [this](int i) { return starts_[i]; }, win_lo_,
      win_hi_);
  if (current) {
    ramp_.start = current->start_time_second;
    ramp_.span = current->end_time_second - current->start_time_second;
    ramp_.from = current->start_value;
    ramp_.change = current->end_value - current->start_value;
    ramp_.mode = current->easing_mode;
    ramp_.ease = current->easing_type;
    // A borrowed pointer: the parser belongs to the event's extra block and must not be used after
    // that is replaced.
    ramp_.formula = current->extra ? current->extra->parsed.get() : nullptr;
  }
  // Progress remembered from the event before must not pass for progress already worked out for
  // this one.
  last_p_ = -1;
  rev_ = model_revision;
}

// The speed channel's counterpart of set_window: it copies the governing point's floor position,
// speed and start.
void EventManager::set_point_window() {
  const int n = static_cast<int>(points.size());
  window_at(
      n, current_idx, [this](int i) { return points[i].start_time_second; }, win_lo_, win_hi_);
  point_ok_ = n > 0 && current_idx >= 0;
  if (point_ok_) {
    const SpeedPoint& p = points[current_idx];
    point_fp_ = p.floor_position;
    point_v_ = p.start_value;
    point_s_ = p.start_time_second;
  }
  rev_ = model_revision;
}

// Points hold a constant speed, so inside the window there is nothing to work out and the first
// line returns at once.
void EventManager::update_points(double now) {
  if (now >= win_lo_ && now < win_hi_ && rev_ == model_revision) return;
  const int n = static_cast<int>(points.size());
  if (n == 0) {
    reset_value();
    current_idx = -1;
    set_point_window();
    return;
  }
  if (current_idx >= n) current_idx = n - 1;
  const SpeedPoint* p = points.data();
  auto after = [](double v, const SpeedPoint& q) { return v < q.start_time_second; };
  int steps = 0;
  while (current_idx + 1 < n && now >= p[current_idx + 1].start_time_second) {
    ++current_idx;
    if (++steps == 8) {
      current_idx = static_cast<int>(std::upper_bound(p + current_idx, p + n, now, after) - p) - 1;
      break;
    }
  }
  steps = 0;
  // Stepping back happens only while a point is held; the index may end at -1, which means before
  // the first point.
  while (current_idx >= 0 && point_ok_ && now < p[current_idx].start_time_second) {
    --current_idx;
    if (++steps == 8 && current_idx >= 0) {
      current_idx = static_cast<int>(std::upper_bound(p, p + current_idx + 1, now, after) - p) - 1;
      break;
    }
  }
  // Before the first point nothing governs, and there is no point to count the floor from.
  value = current_idx < 0 ? channel_default(type) : p[current_idx].start_value;
  set_point_window();
}

void EventManager::update(double now) {
  if (type == Channel::speed) return update_points(now);
  last_now_ = now;
  // Playback: the governing event rarely changes; skip the search while it cannot.
  if (now >= win_lo_ && now < win_hi_ && rev_ == model_revision) {
    // Before the first event the value stays at the default that the last full search set.
    if (current_idx < 0 || type == Channel::speed) return;
    if (type == Channel::color || type == Channel::text) {
      get_value(now);
      return;
    }
    double p = ramp_progress(now, ramp_.start, ramp_.span);
    if (p == last_p_) return;  // settled at its end value (NaN never matches)
    last_p_ = p;
    value = ramp_value(ramp_.from, ramp_.change, ramp_.eased(p));
    return;
  }
  const int n = static_cast<int>(list.size());
  if (n == 0) {
    reset_value();
    current_idx = -1;
    current = nullptr;
    set_window();
    return;
  }
  // Events may have been removed from the end since the last update; the index must be valid
  // before the walk starts.
  if (current_idx >= n) current_idx = n - 1;
  // Something changed since the last look (a tempo change recomputes every event's seconds in
  // place): read the start times again.
  if (rev_ != model_revision) starts_.clear();
  sync_starts();
  const double* st = starts_.data();
  // Resume from last frame; a long jump (a seek) switches to a binary search.
  int steps = 0;
  // upper_bound finds the first start after `now`, and the event before it governs. With starts 0
  // to 19, index 0 and now = 15.5, eight steps reach index 8, the search returns 16, and the index
  // becomes 15.
  while (current_idx + 1 < n && now >= st[current_idx + 1]) {
    ++current_idx;
    if (++steps == 8) {
      current_idx = static_cast<int>(std::upper_bound(st + current_idx, st + n, now) - st) - 1;
      break;
    }
  }
  steps = 0;
  while (current_idx >= 0 && current && now < st[current_idx]) {
    --current_idx;
    if (++steps == 8 && current_idx >= 0) {
      // Only the events up to the current index can govern an earlier time. If all of them start
      // after `now`, the search returns the first position and the index becomes -1.
      current_idx = static_cast<int>(std::upper_bound(st, st + current_idx + 1, now) - st) - 1;
      break;
    }
  }
  if (current_idx < 0) {
    // Before the first event: nothing governs, and a speed channel has no point to count from.
    current = nullptr;
    reset_value();
    set_window();
    return;
  }
  current = list[current_idx].get();
  // get_value reads the event itself and not ramp_, which set_window fills only afterwards.
  get_value(now);
  set_window();
}

// True when the channel holds its neutral value at all times.
bool EventManager::is_static() const {
  if (type == Channel::speed) {
    // A point of speed 0 at floor 0 adds a zero to a floor position, which changes no sum.
    for (const SpeedPoint& p : points)
      if (p.start_value != 0.0 || p.floor_position != 0.0) return false;
    return true;
  }
  if (list.empty()) return true;
  // The zero test below proves something only for channels that rest at 0. Others count as
  // changing once they have an event.
  if (channel_default(type) != 0.0 || type == Channel::color || type == Channel::text) return false;
  // 0 + 0 × anything eased is +0 (or not a number, which gives 0 too); a -0 could show.
  for (const auto& e : list)
    if (e->start_value != 0.0 || e->end_value != 0.0 || std::signbit(e->start_value.get()) ||
        std::signbit(e->end_value.get()))
      return false;
  return true;
}

// `current` must not be null; the callers check it or have just set it.
void EventManager::get_value(double now) {
  const Event& e = *current;
  double p = ramp_progress(now, e.start_time_second, e.end_time_second - e.start_time_second);
  if (type == Channel::color || type == Channel::text) {
    // Colour and text ease by their number whatever the mode.
    double ease = look_ease(ease_functions[ease_index(e.easing_type)], p);
    if (type == Channel::color) {
      color_value = mix_color(e.start_color(), e.end_color(), ease);
    } else {
      TextRamp r(e.start_text(), e.end_text());
      // The result is a view into the event's own strings, which is why reload_current drops it
      // when events may have gone.
      text_value = r.text(r.step(ease));
    }
    return;
  }
  value = ramp_value(e.start_value, e.end_value - e.start_value, e.eased(p));
}

// Components are not clamped: from 0 to 1 with an ease of 1.1 gives 1.1, which eases that
// overshoot can produce.
Color mix_color(const Color& s, const Color& d, double ease) {
  auto mix = [ease](double a, double b) { return a + (b - a) * ease; };
  return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), mix(s.a, d.a)};
}

// When one text begins with the other, characters are added or taken away one at a time; otherwise
// the text changes at once halfway. "ab" to "abcde" grows, "abcde" to "ab" shrinks. Lengths are
// needed only for the first two.
TextRamp::TextRamp(std::string_view from, std::string_view to) : from_(from), to_(to) {
  if (from == to) return;
  if (to.starts_with(from))
    kind_ = Kind::grow;
  else if (from.starts_with(to))
    kind_ = Kind::shrink;
  else
    kind_ = Kind::swap;
  if (kind_ != Kind::swap) {
    from_len_ = static_cast<long long>(utf8_length(from));
    to_len_ = static_cast<long long>(utf8_length(to));
  }
}

// From 2 to 5 characters at 0.5 gives 2 + 1.5, cut to 3. Shrinking counts up from the shorter
// length with 1 - e, so it shows the same steps as growing in reverse.
long long TextRamp::step(double e) const {
  switch (kind_) {
    case Kind::grow:
      return static_cast<long long>(from_len_ + (to_len_ - from_len_) * e);
    case Kind::shrink:
      return static_cast<long long>(to_len_ + (from_len_ - to_len_) * (1 - e));
    case Kind::swap:
      return e <= 0.5 ? 0 : 1;
    default:
      return 0;
  }
}

// Prefixes are cut from the longer text, which contains the shorter one. A step outside its length
// is harmless, as utf8_prefix then gives nothing or the whole text.
std::string_view TextRamp::text(long long step) const {
  switch (kind_) {
    case Kind::grow:
      return utf8_prefix(to_, step);
    case Kind::shrink:
      return utf8_prefix(from_, step);
    case Kind::swap:
      return step == 0 ? from_ : to_;
    default:
      return from_;
  }
}

// Counts the bytes that begin a character; UTF-8 continuation bytes have the form 10xxxxxx and are
// skipped.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Cuts where the next character begins, so no character is split. In "aéb" with a count of 2 the
// cut comes at byte 3, because "é" takes two bytes.
std::string_view utf8_prefix(std::string_view text, long long count) {
  if (count <= 0) return {};
  std::size_t i = 0;
  long long seen = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

nlohmann::json event_to_record(const Event& e) {
  using nlohmann::json;
  json r = json::object();
  BeatTime st = file_time(e.start_time), en = file_time(e.end_time);
  r["start_time"] = {st.whole, st.num, st.den};
  r["end_time"] = {en.whole, en.num, en.den};
  // JSON has no NaN or infinity, and nlohmann would write null for them, so such values become 0.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  if (e.type == Channel::color) {
    auto rgb = [](const Color& c) {
      auto b = [](double v) {
        // Rounds to the nearest byte: 0.5 becomes 127.5 and then 128. Alpha is not part of the
        // record.
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      return json::array({b(c.r), b(c.g), b(c.b)});
    };
    r["start_value"] = rgb(e.start_color());
    r["end_value"] = rgb(e.end_color());
  } else if (e.type == Channel::text) {
    r["start_value"] = e.start_text();
    r["end_value"] = e.end_text();
  } else {
    r["start_value"] = finite(e.start_value);
    r["end_value"] = finite(e.end_value);
  }
  r["easing_mode"] = e.easing_mode.get();
  // The shape of easing_value depends on easing_mode: four numbers for 1, the formula's text for
  // 2, the ease number otherwise. A reader must look at the mode first.
  if (e.easing_mode == 1) {
    const auto& b = e.bezier_points();
    r["easing_value"] = {finite(b[0]), finite(b[1]), finite(b[2]), finite(b[3])};
  } else if (e.easing_mode == 2) {
    r["easing_value"] = e.custom_function();
  } else {
    r["easing_value"] = e.easing_type.get();
  }
  r["link_group"] = e.link_group;
  return r;
}

// Records follow the order of the list, and empty pointers are skipped.
nlohmann::json EventManager::to_array_nvo() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : list)
    if (e) out.push_back(event_to_record(*e));
  return out;
}

}  // namespace core
