/*
 * Files events into per-type channels that stay sorted by start second, and cuts each authored
 * speed event into the points that playback reads in its place. Adding, removing or refiling an
 * authored speed event therefore changes two channels, undivided_speed and speed. Points are cut
 * with a floor position of 0, and add_floor_pos_to_speed fills in the real distances once the set
 * of points is settled. The batch calls and reload_times run that pass themselves, while the
 * single-event calls do not.
 */
#include "core/event_layer.h"

#include <algorithm>
#include <cmath>

#include "core/chart_file.h"
#include "core/judge_line.h"
#include "core/messages.h"
#include "core/play_scene.h"

namespace core {

const std::array<Channel, 5> EventLayer::types_list = {Channel::x, Channel::y, Channel::rotate,
                                                       Channel::alpha, Channel::undivided_speed};
const std::array<Channel, 4> EventLayer::types_list_extended = {Channel::scale_x, Channel::scale_y,
                                                                Channel::color, Channel::text};

EventLayer::EventLayer(int id_, int from_line_, bool ordinary_channels)
    : id(id_), from_line(from_line_) {
  // Six is the most channels a constructor makes. A seventh would reallocate owned_ and leave
  // events_ and updating_ pointing at freed memory.
  owned_.reserve(6);
  if (!ordinary_channels) return;  // the extended layer makes its own
  for (Channel c : {Channel::alpha, Channel::x, Channel::y, Channel::rotate, Channel::speed,
                    Channel::undivided_speed})
    make_channel(c);
  // Authored speed events are never played directly: their points are.
  channel(Channel::undivided_speed)->updates_every_frame = false;
  // It leaves only the per-frame list; channel() still finds it for editing and for rebuilding
  // points.
  std::erase(updating_, channel(Channel::undivided_speed));
}

// The four channels here have no speed among them, so the speed steps elsewhere must cope with a
// null channel.
ExtendedEventLayer::ExtendedEventLayer(int from_line_) : EventLayer(4, from_line_, false) {
  for (Channel c : {Channel::scale_x, Channel::scale_y, Channel::text, Channel::color})
    make_channel(c);
}

void EventLayer::make_channel(Channel type) {
  // Reserved up front, so the pointers below stay valid.
  owned_.emplace_back(type);
  EventManager* c = &owned_.back();
  events_[static_cast<int>(type)] = c;
  c->reset_value();
  updating_.push_back(c);
}

void EventLayer::update(double now) {
  for (EventManager* c : updating_) c->update(now);
}

PlayScene* EventLayer::scene() const { return line ? line->scene : nullptr; }

void EventLayer::touch() const {
  if (line) line->touch();
}

// Gives a null event when nothing was filed: a null input, a type this layer has no channel for,
// or Channel::speed.
std::pair<EventPtr, Channel> EventLayer::add_event(const EventPtr& event, Channel type) {
  if (!event) return {nullptr, type};
  event->type = type;
  // Coming back after a tempo change, it plays at today's seconds for its beats.
  if (type != Channel::speed) {
    event->set_start_time(event->start_time);
    event->set_end_time(event->end_time);
  }
  // Points refer to the event by address, so they can be cut before the event itself is filed.
  if (type == Channel::undivided_speed) split_speed(*event);
  touch();
  return push_event(event, type);
}

std::pair<EventPtr, Channel> EventLayer::add_event(const nlohmann::json& record, Channel type,
                                                   std::string* error) {
  EventPtr e = event_from_json(record, type, error);
  if (!e) return {nullptr, type};
  return add_event(e, type);
}

std::pair<EventPtr, Channel> EventLayer::push_event(const EventPtr& event, Channel type) {
  EventManager* c = channel(event->type);
  // Speed points are cut from authored speed events only; they are not events of their own.
  if (!c || event->type == Channel::speed) return {nullptr, type};
  event->from_line = from_line;
  event->from_layer = id;
  c->add(event);
  return {event, type};
}

// Takes an authored speed event's points out of the speed channel.
static void detach_speed_points(EventManager* speed, Event& event) {
  // A count of 0 means no points carry this event's address, which saves a scan of the whole speed
  // channel.
  if (event.speed_points) speed->remove_points_of(&event);
  event.speed_points = 0;
}

void EventLayer::remove_event(const EventPtr& event_ref) {
  // The caller's pointer may live in the very list we erase from; keep the event alive.
  EventPtr event = event_ref;
  if (!event || event->type == Channel::speed) return;
  EventManager* c = channel(event->type);
  if (!c) return;
  c->remove(event.get());
  if (event->type == Channel::undivided_speed) {
    detach_speed_points(channel(Channel::speed), *event);
    channel(Channel::speed)->reload_current();
  } else if (event->type == Channel::color && c->list.empty() && line) {
    // With its last colour event gone, the line falls back to the gold from the game settings
    // instead of keeping the last colour shown.
    line->default_color = Color::from_hex(Game.gold_color);
  } else if (event->type == Channel::text && c->list.empty() && line) {
    line->default_color = Color::from_hex(Game.gold_color);
    line->hit_line = false;
    line->text_visible = false;
  }
  c->reload_current();
  touch();
}

// Takes the event out and files it again, because its place in the sorted list and its speed
// points both depend on its times. An event the channel did not hold is simply added.
void EventLayer::reload_event(const EventPtr& event_ref) {
  EventPtr event = event_ref;
  if (!event || event->type == Channel::speed) return;
  EventManager* c = channel(event->type);
  if (!c) return;
  c->remove(event.get());
  if (event->type == Channel::undivided_speed) {
    detach_speed_points(channel(Channel::speed), *event);
    channel(Channel::speed)->reload_current();
  }
  c->reload_current();
  if (event->type != Channel::speed) {
    event->set_start_time(event->start_time);
    event->set_end_time(event->end_time);
  }
  if (event->type == Channel::undivided_speed) {
    split_speed(*event);
    channel(Channel::speed)->reload_current();
  }
  push_event(event, event->type);
  touch();
}

// The test i > 0 covers both an event that is not here (-1) and the first one, which has nothing
// before it.
EventPtr EventLayer::get_last(const Event* event) const {
  EventManager* c = channel(event->type);
  if (!c) return nullptr;
  int i = c->index_of(event);
  return i > 0 ? c->list[i - 1] : nullptr;
}

EventPtr EventLayer::get_next(const Event* event) const {
  EventManager* c = channel(event->type);
  if (!c) return nullptr;
  int i = c->index_of(event);
  return i >= 0 && i + 1 < static_cast<int>(c->list.size()) ? c->list[i + 1] : nullptr;
}

// Replaces the event's points with a fresh run. With a step of 0.25, a ramp from 0 to 10 over
// seconds 1 to 2 gives points at 1, 1.25, 1.5, 1.75 and 2 with values 0, 2.5, 5, 7.5 and 10, then
// a closing point of value 10. An event with equal values gives one point, at its start.
void EventLayer::split_speed(Event& event) {
  EventManager* speed = channel(Channel::speed);
  if (!speed) return;
  detach_speed_points(speed, event);
  double s = Tools::array_beat_to_second(event.start_time);
  double e = Tools::array_beat_to_second(event.end_time);
  double a = event.start_value, b = event.end_value;
  // Only a ramp forwards in time has points between its ends; one of no length (or with
  // seconds that overflowed) is its end value alone.
  bool ramp = a != b && std::isfinite(s) && std::isfinite(e) && e > s;
  double step = speed_step;
  // A very long ramp gets a wider step instead of more points, so its length cannot make the
  // channel grow without limit.
  if (ramp && (e - s) / step > static_cast<double>(max_speed_points))
    step = (e - s) / static_cast<double>(max_speed_points);
  // So far out that a step is lost in rounding: the points would all fall on one second.
  if (ramp && !(s + step > s)) ramp = false;
  const BeatTime& last_time = a != b ? event.end_time : event.start_time;
  const double last_second = Tools::array_beat_to_second(last_time, 1.0);
  // Ramps usually follow one another, so the points go straight onto the end; otherwise they
  // are made aside and merged in.
  std::vector<SpeedPoint>& points = speed->points;
  const double first = ramp ? s : last_second;
  // Equal seconds still count as appending, since a new point goes after those that share its
  // second.
  const bool append = points.empty() || first >= points.back().start_time_second;
  std::vector<SpeedPoint> aside;
  std::vector<SpeedPoint>& out = append ? points : aside;
  // When appending, out is the channel's own list, so only what is added past this size belongs to
  // the event.
  const std::size_t before = out.size();
  // Far from zero a step may round to nothing, so the count is bounded as well.
  if (ramp)
    for (double t = s; t <= e && out.size() - before <= max_speed_points; t += step)
      out.push_back({t, a + ((t - s) / (e - s)) * (b - a), 0.0, &event});
  // Speed holds from each point until the next, so this last point carries the end value onwards
  // after the ramp.
  out.push_back({last_second, a != b ? b : a, 0.0, &event});
  event.speed_points = static_cast<std::uint32_t>(out.size() - before);
  if (append)
    speed->invalidate();
  else
    speed->add_points(aside.data(), aside.size());
}

void EventLayer::rebuild_speed_points() {
  EventManager* sp = channel(Channel::speed);
  if (!sp) return;
  // In the authored order, each ramp's points filed after those before it.
  sp->points.clear();
  for (const auto& e : channel(Channel::undivided_speed)->list) {
    // The points are already cleared, so zeroing the count spares split_speed a useless search for
    // old ones.
    e->speed_points = 0;
    split_speed(*e);
  }
  sp->reload_current();
}

std::vector<SpeedPoint> EventLayer::speed_points_of(const Event& event) const {
  std::vector<SpeedPoint> out;
  if (const EventManager* sp = channel(Channel::speed))
    for (const SpeedPoint& p : sp->points)
      if (p.from == &event) out.push_back(p);
  return out;
}

// Repairs times in three steps: swap reversed ends, clip to the neighbours, and remove what has no
// length left. An event from second 4 to 2 becomes 2 to 4; if the previous one ends at 3 and the
// next starts at 3.5, it ends up as 3 to 3.5.
Repair EventLayer::make_event_ok(const EventPtr& event) {
  Repair r;
  if (!event) return r;
  if (event->start_time_second == event->end_time_second) {
    DebugLayer.add_text("一个事件因时间错误被删除");
    remove_event(event);
    r.removed = true;
    return r;
  }
  if (event->end_time_second < event->start_time_second) {
    BeatTime s = event->start_time, e = event->end_time;
    event->set_start_time(e);
    event->set_end_time(s);
    r.swapped = true;
  }
  // Must come before the neighbours are looked up, as a swap can move the event to another place
  // in the list.
  reload_event(event);
  bool changed = false;
  EventPtr last = get_last(event.get());
  EventPtr next = get_next(event.get());
  if (last && event->start_time_second < last->end_time_second) {
    event->set_start_time(last->end_time);
    changed = true;
  }
  if (next && event->end_time_second > next->start_time_second) {
    event->set_end_time(next->start_time);
    changed = true;
  }
  if (event->start_time_second == event->end_time_second) {
    DebugLayer.add_text("一个事件音时间错误被删除");
    remove_event(event);
    r.removed = true;
    return r;
  }
  // Clipping moved the times again, so the sorted place and any speed points are redone.
  if (changed) reload_event(event);
  r.clipped = changed;
  return r;
}

// Files a batch with one merge per channel and returns how many events were really added. The
// fresh mark makes an event listed twice count once.
std::size_t EventLayer::add_events(const std::vector<EventPtr>& events) {
  std::array<std::vector<EventPtr>, channel_count> per;
  bool speed = false;
  const std::uint32_t mark = PlayScene::next_batch_mark();
  std::size_t count = 0;
  for (const auto& e : events) {
    if (!e || e->type == Channel::speed || !channel(e->type) || e->batch_mark == mark) continue;
    EventManager* c = channel(e->type);
    // Already here: filing it twice would play it twice.
    if (c->index_of(e.get()) >= 0) continue;
    e->batch_mark = mark;
    e->set_start_time(e->start_time);
    e->set_end_time(e->end_time);
    e->from_line = from_line;
    e->from_layer = id;
    per[static_cast<int>(e->type)].push_back(e);
    ++count;
  }
  if (!count) return 0;
  auto& ups = per[static_cast<int>(Channel::undivided_speed)];
  if (!ups.empty()) {
    speed = true;
    // Points are cut before the merge below, which moves these vectors away.
    for (auto& e : ups) split_speed(*e);
    channel(Channel::speed)->reload_current();
  }
  for (int i = 0; i < channel_count; ++i)
    if (!per[i].empty()) {
      channel(static_cast<Channel>(i))->add_many(std::move(per[i]));
      channel(static_cast<Channel>(i))->reload_current();
    }
  if (speed) {
    add_floor_pos_to_speed();
    if (line) line->reload_speed();
  }
  touch();
  return count;
}

// Removes a batch in one pass per channel. Events filed under another line or layer are left
// alone, and the result counts those actually erased.
std::size_t EventLayer::remove_events(const std::vector<EventPtr>& events) {
  const std::uint32_t mark = PlayScene::next_batch_mark();
  std::array<bool, channel_count> hit{};
  std::vector<EventPtr> going;
  for (const auto& e : events) {
    if (!e || e->type == Channel::speed || !channel(e->type) || e->batch_mark == mark) continue;
    if (e->from_line != from_line || e->from_layer != id) continue;
    e->batch_mark = mark;
    // Holding a reference here keeps each event alive after its channel drops it, so the addresses
    // gathered below stay valid.
    going.push_back(e);
    hit[static_cast<int>(e->type)] = true;
  }
  std::size_t count = 0;
  for (int i = 0; i < channel_count; ++i)
    if (hit[i]) count += channel(static_cast<Channel>(i))->remove_marked(mark);
  if (!count) return 0;
  if (hit[static_cast<int>(Channel::undivided_speed)]) {
    EventManager* sp = channel(Channel::speed);
    std::vector<const Event*> authored;
    for (auto& e : going)
      if (e->type == Channel::undivided_speed) {
        authored.push_back(e.get());
        e->speed_points = 0;
      }
    // remove_points_of needs the addresses in sorted order.
    std::sort(authored.begin(), authored.end());
    sp->remove_points_of(authored);
    sp->reload_current();
  }
  for (int i = 0; i < channel_count; ++i)
    if (hit[i]) channel(static_cast<Channel>(i))->reload_current();
  if (line) {
    if (hit[static_cast<int>(Channel::color)] && channel(Channel::color)->list.empty())
      line->default_color = Color::from_hex(Game.gold_color);
    if (hit[static_cast<int>(Channel::text)] && channel(Channel::text)->list.empty()) {
      line->default_color = Color::from_hex(Game.gold_color);
      line->hit_line = false;
      line->text_visible = false;
    }
  }
  if (hit[static_cast<int>(Channel::undivided_speed)]) {
    add_floor_pos_to_speed();
    if (line) line->reload_speed();
  }
  touch();
  return count;
}

// After a tempo change, seconds are worked out first, then the order, then the points, since the
// points are cut from the authored list in its new order.
void EventLayer::reload_times() {
  for (EventManager& c : owned_) {
    if (c.type == Channel::speed) continue;
    for (auto& e : c.list) e->reload_seconds();
    c.resort();
  }
  if (channel(Channel::speed)) {
    rebuild_speed_points();
    add_floor_pos_to_speed();
  }
}

// Sums the distance from point to point, so the points must already be in time order. Values 2, 3
// and 0 at seconds 0, 1 and 3 give floors 0, 290 (2 × 1 × 145) and 1160 (290 + 3 × 2 × 145). The
// first point gets 0 whatever its second, because the speed before it counts as 0.
void EventLayer::add_floor_pos_to_speed() {
  EventManager* speed = channel(Channel::speed);
  if (!speed) return;
  // The floors are written straight into the points, so the channel has to drop what it cached
  // from them.
  speed->invalidate();
  double prev_fp = 0.0, prev_value = 0.0, prev_start = 0.0;
  for (SpeedPoint& p : speed->points) {
    p.floor_position = prev_fp + prev_value * (p.start_time_second - prev_start) * 145.0;
    prev_fp = p.floor_position;
    prev_value = p.start_value;
    prev_start = p.start_time_second;
  }
}

}  // namespace core
