#pragma once
// Event layers: where events enter and leave a line's channels. Ordinary layers (0-3) animate
// x, y, rotate, alpha and speed; the extended layer (4) scales, tints and writes text.
#include <array>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/event.h"

namespace core {

class JudgeLine;
class PlayScene;

class EventLayer {
 public:
  EventLayer(int id, int from_line) : EventLayer(id, from_line, true) {}
  virtual ~EventLayer() = default;

  static const std::array<Channel, 5> types_list;
  static const std::array<Channel, 4> types_list_extended;
  static bool no_float_event(Channel c) { return c == Channel::color || c == Channel::text; }
  // Speed ramps are cut into points this far apart.
  static constexpr double speed_step = 0.02;
  // A ramp never yields more points than this; longer ramps get a wider step.
  static constexpr std::size_t max_speed_points = 250000;

  int id;
  int from_line;
  JudgeLine* line = nullptr;  // the owner, for tint/text changes on removal

  // The scene of the owning line (null while the layer is on no line in a scene).
  PlayScene* scene() const;
  // Tells the scene its model changed.
  void touch() const;

  EventManager* channel(Channel c) const { return events_[static_cast<int>(c)]; }
  bool extended() const { return channel(Channel::color) != nullptr; }
  // Channels in creation order.
  const std::vector<EventManager>& channels() const { return owned_; }

  // Files an event (new, or one coming back); its seconds are worked out again from its beats
  // under the current tempo list.
  std::pair<EventPtr, Channel> add_event(const EventPtr& event, Channel type);
  // From a record of either form; a malformed record adds nothing ({null, type}, *error says why).
  std::pair<EventPtr, Channel> add_event(const nlohmann::json& record, Channel type,
                                         std::string* error = nullptr);
  std::pair<EventPtr, Channel> push_event(const EventPtr& event, Channel type);
  void remove_event(const EventPtr& event);
  void reload_event(const EventPtr& event);
  // Many events at once (each by its own type), one merge per channel; speed floors and the
  // line's note floors are refreshed once. Events of other layers or already filed are skipped.
  // Both return how many were filed / removed.
  std::size_t add_events(const std::vector<EventPtr>& events);
  std::size_t remove_events(const std::vector<EventPtr>& events);
  // Seconds of every event again from its beats, lists re-sorted, speed points rebuilt.
  void reload_times();
  EventPtr get_last(const Event* event) const;
  EventPtr get_next(const Event* event) const;
  // Cuts an authored speed event into points and files them (its old points go first). Touches
  // nothing but this layer's speed channel and the event, so lines may be built side by side.
  void split_speed(Event& event);
  // Every point again from the authored speed events, in their order.
  void rebuild_speed_points();
  // The points cut from one authored speed event, in time order.
  std::vector<SpeedPoint> speed_points_of(const Event& event) const;
  Repair make_event_ok(const EventPtr& event);
  // Floor positions of the points in one pass; like split_speed, touches only this layer.
  void add_floor_pos_to_speed();

  // Frame update of every channel that updates each frame.
  void update(double now);

 protected:
  EventLayer(int id, int from_line, bool ordinary_channels);
  void make_channel(Channel type);

 private:
  std::array<EventManager*, channel_count> events_{};
  std::vector<EventManager> owned_;  // held together: a frame walks them in order
  std::vector<EventManager*> updating_;
};

class ExtendedEventLayer : public EventLayer {
 public:
  explicit ExtendedEventLayer(int from_line);
};

}  // namespace core
