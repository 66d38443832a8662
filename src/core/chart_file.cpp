#include "core/chart_file.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "core/file_io.h"
#include "core/json_writer.h"
#include "core/messages.h"
#include "core/play_scene.h"

namespace core {

// The chart is read with simdjson's on-demand reader in one pass straight into the model: no
// document tree is built, which is what keeps opening a big chart within a few walks of it.
using simdjson::ondemand::array;
using simdjson::ondemand::json_type;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

namespace {

constexpr std::size_t max_lines = 100000;

// [SECTION] Reading values. Each helper returns "" on success or what was wrong.

std::string broken(simdjson::error_code e) {
  return std::string("not valid JSON (") + simdjson::error_message(e) + ")";
}

std::string type_name(value& v) {
  json_type t;
  if (v.type().get(t)) return "something unreadable";
  switch (t) {
    case json_type::array:
      return "a list";
    case json_type::object:
      return "a map";
    case json_type::string:
      return "a text";
    case json_type::boolean:
      return "a boolean";
    case json_type::null:
      return "null";
    default:
      return "a number";
  }
}

bool is(value& v, json_type want) {
  json_type t;
  return !v.type().get(t) && t == want;
}

std::string read_number(value& v, double& out) {
  double d = 0;
  if (auto e = v.get_double().get(d)) {
    if (e == simdjson::INCORRECT_TYPE && !is(v, json_type::number))
      return "expected a number, found " + type_name(v);
    return "not a finite number";
  }
  if (!std::isfinite(d)) return "not a finite number";
  out = d;
  return {};
}

std::string read_int(value& v, long long lo, long long hi, long long& out) {
  double d = 0;
  if (auto err = read_number(v, d); !err.empty()) return err;
  d = std::trunc(d);
  if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return "number out of range";
  out = static_cast<long long>(d);
  return {};
}

std::string read_i32(value& v, std::int32_t& out) {
  long long x = 0;
  auto err = read_int(v, std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max(), x);
  if (err.empty()) out = static_cast<std::int32_t>(x);
  return err;
}

std::string read_bool(value& v, bool& out) {
  if (is(v, json_type::boolean)) {
    bool b = false;
    if (auto e = v.get_bool().get(b)) return broken(e);
    out = b;
    return {};
  }
  double d = 0;
  if (is(v, json_type::number) && read_number(v, d).empty()) {
    out = d != 0;
    return {};
  }
  return "expected a boolean, found " + type_name(v);
}

std::string read_text(value& v, std::string& out) {
  if (!is(v, json_type::string)) return "expected a text, found " + type_name(v);
  std::string_view s;
  if (auto e = v.get_string().get(s)) return broken(e);
  out.assign(s);
  return {};
}

// Reads a list of exactly n numbers through `each(i, value&)`.
template <typename Each>
std::string read_fixed_list(value& v, std::size_t n, const char* what, Each each) {
  array a;
  if (auto e = v.get_array().get(a)) {
    if (e == simdjson::INCORRECT_TYPE)
      return std::string("expected ") + what + ", found " + type_name(v);
    return broken(e);
  }
  std::size_t i = 0;
  for (auto item : a) {
    value x;
    if (auto e = item.get(x)) return broken(e);
    if (i < n)
      if (auto err = each(i, x); !err.empty()) return err;
    ++i;
  }
  if (i != n)
    return std::string(what) + " needs " + std::to_string(n) + " numbers, found " +
           std::to_string(i);
  return {};
}

std::string read_time(value& v, BeatTime& out) {
  std::int32_t p[3] = {0, 0, 0};
  auto err = read_fixed_list(v, 3, "a time [beats, numerator, denominator]",
                             [&](std::size_t i, value& x) { return read_i32(x, p[i]); });
  if (!err.empty()) return err;
  // No fraction: the whole beats, in the form the writer saves.
  out = p[2] > 0 ? BeatTime(p[0], p[1], p[2]) : BeatTime(p[0], 0, 1);
  return {};
}

std::string read_rgb(value& v, Color& out) {
  long long c[3] = {0, 0, 0};
  auto err = read_fixed_list(v, 3, "a colour [r, g, b]", [&](std::size_t i, value& x) {
    return read_int(x, -1000000, 1000000, c[i]);
  });
  if (!err.empty()) return err;
  out = Color::from_rgb8(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
  return {};
}

std::string read_points(value& v, std::array<double, 4>& p) {
  return read_fixed_list(v, 4, "4 numbers",
                         [&](std::size_t i, value& x) { return read_number(x, p[i]); });
}

std::string at(std::string_view key, const std::string& err) {
  if (err.empty()) return err;
  return std::string(key) + ": " + err;
}

// Joins a path prefix and a nested error ("key: what", ": what" or "[i]...").
std::string join(std::string_view prefix, const std::string& err) {
  if (err.empty()) return err;
  std::string out(prefix);
  if (err[0] != ':' && err[0] != '[') out += '.';
  return out + err;
}

// Looks a key up in any order; false when absent, *err set when the text is broken.
bool find(object& o, std::string_view key, value& v, std::string& err) {
  auto e = o.find_field_unordered(key).get(v);
  if (e == simdjson::NO_SUCH_FIELD) return false;
  if (e) {
    err = at(key, broken(e));
    return false;
  }
  return true;
}

// [SECTION] Records.

// A beat time so far out, or a tempo so slow, that its seconds overflow: nothing could be
// placed on it, and cutting a speed ramp over it would never end.
std::string check_seconds(double start, double end) {
  constexpr const char* why = ": time is not a finite number of seconds at this tempo";
  if (!std::isfinite(start)) return std::string("start_time") + why;
  if (!std::isfinite(end)) return std::string("end_time") + why;
  return {};
}

std::string read_event(value& rec, Channel ch, EventPtr& out) {
  object o;
  if (!is(rec, json_type::object) || rec.get_object().get(o))
    return ": expected an event record, found " + type_name(rec);
  auto e = std::make_shared<Event>();
  e->type = ch;
  bool has_st = false, has_et = false, has_sv = false, has_ev = false, legacy = false;
  bool use_bezier = false;
  std::int32_t legacy_type = 1, mode = 0;
  // easing_value is read before its mode may be known: keep what it was.
  int value_kind = 0;  // 0 none, 1 number, 2 points, 3 text
  std::int32_t ease_number_v = 1;
  std::array<double, 4> points{0, 0, 0, 0}, legacy_points{0, 0, 0, 0};
  std::string formula;
  for (auto field : o) {
    std::string_view k;
    value v;
    if (auto err = field.unescaped_key().get(k)) return ": " + broken(err);
    if (auto err = field.value().get(v)) return at(k, broken(err));
    std::string err;
    if (k == "start_time" || k == "end_time") {
      BeatTime t;
      err = read_time(v, t);
      if (err.empty()) {
        if (k == "start_time") {
          e->set_start_time(t);
          has_st = true;
        } else {
          e->set_end_time(t);
          has_et = true;
        }
      }
    } else if (k == "start_value" || k == "end_value") {
      bool start = k == "start_value";
      if (ch == Channel::color) {
        EventExtra& x = e->ext();
        err = read_rgb(v, start ? x.start_color : x.end_color);
      } else if (ch == Channel::text) {
        EventExtra& x = e->ext();
        err = read_text(v, start ? x.start_text : x.end_text);
      } else {
        double d = 0;
        err = read_number(v, d);
        (start ? e->start_value : e->end_value) = d;
      }
      (start ? has_sv : has_ev) = true;
    } else if (k == "link_group") {
      std::int32_t g = 0;
      err = read_i32(v, g);
      e->link_group = g;
    } else if (k == "bezier_points") {
      legacy = true;
      err = read_points(v, legacy_points);
    } else if (k == "use_bezier") {
      err = read_bool(v, use_bezier);
    } else if (k == "easing_type") {
      err = read_i32(v, legacy_type);
    } else if (k == "easing_mode") {
      err = read_i32(v, mode);
    } else if (k == "easing_value") {
      if (is(v, json_type::array)) {
        value_kind = 2;
        err = read_points(v, points);
      } else if (is(v, json_type::string)) {
        value_kind = 3;
        err = read_text(v, formula);
      } else {
        value_kind = 1;
        err = read_i32(v, ease_number_v);
      }
    }
    if (!err.empty()) return at(k, err);
  }
  if (!has_st) return "start_time: missing";
  if (!has_et) return "end_time: missing";
  if (!has_sv) return "start_value: missing";
  if (!has_ev) return "end_value: missing";
  if (auto err = check_seconds(e->start_time_second, e->end_time_second); !err.empty()) return err;
  if (legacy) {
    // The older record form: Bézier flag, points and a legacy ease number.
    e->easing_mode = use_bezier ? 1 : 0;
    e->set_bezier_points(legacy_points);
    e->easing_type = legacy_to_ease(legacy_type);
  } else {
    e->easing_mode = mode;
    if (value_kind != 0) {
      if (mode == 1) {
        if (value_kind != 2) return "easing_value: expected 4 numbers";
        e->set_bezier_points(points);
      } else if (mode == 2) {
        if (value_kind != 3) return "easing_value: expected a text";
        e->set_custom_function(std::move(formula));
      } else {
        if (value_kind != 1) return "easing_value: expected an ease number";
        e->easing_type = ease_number_v;
      }
    }
  }
  out = std::move(e);
  return {};
}

std::string read_note(value& rec, double bpm_factor, NotePtr& out) {
  object o;
  if (!is(rec, json_type::object) || rec.get_object().get(o))
    return ": expected a note record, found " + type_name(rec);
  static constexpr std::array<std::string_view, 11> keys = {
      "start_time", "end_time", "type",  "above",        "alpha",   "fake",
      "position_x", "size",     "speed", "visible_time", "offset_y"};
  std::array<bool, 11> seen{};
  auto n = std::make_shared<Note>();
  n->bpm_factor = bpm_factor;
  for (auto field : o) {
    std::string_view k;
    value v;
    if (auto err = field.unescaped_key().get(k)) return ": " + broken(err);
    if (auto err = field.value().get(v)) return at(k, broken(err));
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != k) ++i;
    if (i == keys.size()) continue;
    seen[i] = true;
    std::string err;
    BeatTime t;
    std::int32_t type = 0;
    switch (i) {
      case 0:
        if ((err = read_time(v, t)).empty()) n->set_start_time(t);
        break;
      case 1:
        if ((err = read_time(v, t)).empty()) n->set_end_time(t);
        break;
      case 2:
        err = read_i32(v, type);
        n->type = type;
        break;
      case 3:
        err = read_bool(v, n->above);
        break;
      case 4:
        err = read_number(v, n->alpha);
        break;
      case 5:
        err = read_bool(v, n->fake);
        break;
      case 6:
        err = read_number(v, n->position_x);
        break;
      case 7:
        err = read_number(v, n->size);
        break;
      case 8:
        err = read_number(v, n->speed);
        break;
      case 9:
        err = read_number(v, n->visible_time);
        break;
      default:
        err = read_number(v, n->y_offset);
        break;
    }
    if (!err.empty()) return at(k, err);
  }
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!seen[i]) return std::string(keys[i]) + ": missing";
  if (auto err = check_seconds(n->start_time_second, n->end_time_second); !err.empty()) return err;
  out = std::move(n);
  return {};
}

std::string read_channel_list(value& list, EventLayer& layer, Channel ch) {
  array a;
  if (!is(list, json_type::array) || list.get_array().get(a))
    return ": expected a list of events, found " + type_name(list);
  std::size_t i = 0;
  for (auto item : a) {
    value rec;
    if (auto e = item.get(rec)) return "[" + std::to_string(i) + "]: " + broken(e);
    EventPtr e;
    if (auto err = read_event(rec, ch, e); !err.empty())
      return join("[" + std::to_string(i) + "]", err);
    layer.add_event(e, ch);
    ++i;
  }
  return {};
}

std::string read_layer(value& map, EventLayer& layer) {
  if (is(map, json_type::null)) return {};
  object o;
  if (!is(map, json_type::object) || map.get_object().get(o))
    return ": expected a layer map, found " + type_name(map);
  static constexpr std::pair<std::string_view, Channel> keys[] = {
      {"speed", Channel::undivided_speed},
      {"position_x", Channel::x},
      {"position_y", Channel::y},
      {"rotate", Channel::rotate},
      {"alpha", Channel::alpha}};
  // Channels are independent of each other, so file order is fine; the floor positions come
  // once the speed events are in.
  for (auto field : o) {
    std::string_view k;
    value v;
    if (auto err = field.unescaped_key().get(k)) return ": " + broken(err);
    if (auto err = field.value().get(v)) return at(k, broken(err));
    for (auto [key, ch] : keys)
      if (k == key) {
        if (auto err = read_channel_list(v, layer, ch); !err.empty()) return join(key, err);
        break;
      }
  }
  layer.add_floor_pos_to_speed();
  return {};
}

// The layer template (and the blank layer: no speed, opacity held at 0), as legacy records
// would read: one event per channel over the first beat, ease 1.
void add_template_layer(EventLayer& layer, bool blank) {
  auto add = [&](Channel ch, double a, double b) {
    auto e = std::make_shared<Event>();
    e->set_start_time({0, 0, 1});
    e->set_end_time({1, 0, 1});
    e->start_value = a;
    e->end_value = b;
    e->easing_type = legacy_to_ease(1);
    e->set_bezier_points({0.0, 0.0, 0.0, 0.0});
    layer.add_event(e, ch);
  };
  if (!blank) add(Channel::undivided_speed, 10, 10);
  add(Channel::x, 0, 0);
  add(Channel::y, 0, 0);
  add(Channel::rotate, 0, 0);
  add(Channel::alpha, 0, blank ? 0 : 1);
  layer.add_floor_pos_to_speed();
}

// Reads the layer list ("events" or the older "layers") into the line's layers. Up to four are
// read; trailing nulls are dropped; an empty list gets the template, blank layers fill to four.
std::string read_layer_list(value& v, std::string_view key, JudgeLine& line) {
  array a;
  if (!is(v, json_type::array) || v.get_array().get(a))
    return std::string(key) + ": expected a list of layers, found " + type_name(v);
  std::size_t count = 0, i = 0;  // count: up to the last entry that is not null
  for (auto item : a) {
    value m;
    std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    if (auto e = item.get(m)) return where + ": " + broken(e);
    if (!is(m, json_type::null)) count = i + 1;
    if (i < 4) {
      line.ensure_layers(i + 1);
      if (auto e = read_layer(m, *line.event_layers[i]); !e.empty()) return join(where, e);
    }
    ++i;
  }
  line.ensure_layers(std::max<std::size_t>(count, 4));
  if (count == 0) add_template_layer(*line.event_layers[0], false);
  for (std::size_t k = std::max<std::size_t>(count, 1); k < 4; ++k)
    add_template_layer(*line.event_layers[k], true);
  return {};
}

// The scene's entry for the element a line carries (the reader leaves the scene alone: it may run
// on worker threads).
void attach_ui_entry(JudgeLine& line) {
  if (line.has_attach_ui && line.scene) line.attach_ui = line.scene->ui_objs[line.attach_ui_name];
}

// One pass over the record in file order (sorted files put "events" before "notes"); what an
// unusual order needs is put right at the end.
std::string read_line(value& rec, JudgeLine& line, std::vector<NotePtr>& notes) {
  object o;
  if (!is(rec, json_type::object) || rec.get_object().get(o))
    return ": expected a line record, found " + type_name(rec);
  enum { k_group, k_name, k_texture, k_order, k_parent, k_ui, k_count };
  std::array<bool, k_count> seen{};
  bool have_events = false, have_layers = false, layers_ready = false, stale_floors = false;
  bool has_color = false, has_text = false;
  line.is_cover = false;
  for (auto field : o) {
    std::string_view k;
    value v;
    if (auto err = field.unescaped_key().get(k)) return ": " + broken(err);
    if (auto err = field.value().get(v)) return at(k, broken(err));
    std::string err;
    std::int32_t i = 0;
    if (k == "group") {
      seen[k_group] = true;
      err = read_text(v, line.group);
    } else if (k == "name") {
      seen[k_name] = true;
      err = read_text(v, line.line_name);
    } else if (k == "texture") {
      seen[k_texture] = true;
      err = read_text(v, line.line_texture);
    } else if (k == "ui_link") {
      seen[k_ui] = true;
      err = read_text(v, line.attach_ui_name);
    } else if (k == "order" || k == "parent") {
      seen[k == "order" ? k_order : k_parent] = true;
      err = read_i32(v, i);
      (k == "order" ? line.z_order : line.father) = i;
    } else if (k == "cover") {
      err = read_bool(v, line.is_cover);
    } else if (k == "events" || (k == "layers" && !have_events)) {
      if (have_layers) {
        // "events" after "layers": the newer key wins, start the layers again. The extended
        // layer is a key of its own and stays as read.
        line.event_layers.clear();
        line.ensure_layers(4);
        stale_floors = !notes.empty();
      }
      (k == "events" ? have_events : have_layers) = true;
      if (auto e = read_layer_list(v, k, line); !e.empty()) return e;
      layers_ready = true;
      if (have_events) have_layers = true;
    } else if (k == "extended_events") {
      object ext;
      if (!is(v, json_type::object) || v.get_object().get(ext))
        return "extended_events: expected a map, found " + type_name(v);
      for (auto ef : ext) {
        std::string_view ek;
        value list;
        if (auto e = ef.unescaped_key().get(ek)) return "extended_events: " + broken(e);
        if (auto e = ef.value().get(list)) return "extended_events." + at(ek, broken(e));
        Channel ch;
        if (!channel_from_name(ek, ch) || (ch != Channel::color && ch != Channel::text &&
                                           ch != Channel::scale_x && ch != Channel::scale_y))
          continue;
        if (auto e = read_channel_list(list, *line.extended, ch); !e.empty())
          return join("extended_events." + std::string(ek), e);
        // An empty list tints nothing: the save leaves it out, and a reload must look the same.
        bool some = !line.extended->channel(ch)->list.empty();
        has_color |= some && ch == Channel::color;
        has_text |= some && ch == Channel::text;
      }
    } else if (k == "notes") {
      array a;
      if (!is(v, json_type::array) || v.get_array().get(a))
        return "notes: expected a list of notes, found " + type_name(v);
      stale_floors |= !layers_ready;
      std::size_t n_i = 0;
      for (auto item : a) {
        value rec_n;
        std::string where = "notes[" + std::to_string(n_i) + "]";
        if (auto e = item.get(rec_n)) return where + ": " + broken(e);
        NotePtr n;
        if (auto e = read_note(rec_n, line.bpm_factor, n); !e.empty()) return join(where, e);
        (n->above ? line.NoteUp : line.NoteDown).add_note(*n);
        if (layers_ready) line.load_floor_pos_for(*n);
        n->from_line = line.id;
        n->from_line_node = &line;
        notes.push_back(std::move(n));
        ++n_i;
      }
    }
    if (!err.empty()) return at(k, err);
  }
  static constexpr const char* names[] = {"group", "name", "texture", "order", "parent", "ui_link"};
  for (int i = 0; i < k_count; ++i)
    if (!seen[i]) return std::string(names[i]) + ": missing";
  if (!layers_ready) {
    line.ensure_layers(4);
    add_template_layer(*line.event_layers[0], false);
    for (std::size_t k = 1; k < 4; ++k) add_template_layer(*line.event_layers[k], true);
  }
  if (stale_floors)
    for (auto& n : notes) line.load_floor_pos_for(*n);

  // Tint and image: gold by default; white for an own image, a carried element, colour or text.
  line.has_attach_ui = false;
  for (const char* name : PlayScene::ui_names)
    if (line.attach_ui_name == name) line.has_attach_ui = true;
  bool white = line.line_texture != "line.png" || line.has_attach_ui || has_color || has_text;
  line.default_color = white ? Color{} : Color::from_hex(Game.gold_color);
  line.hit_line = line.has_attach_ui || has_text;
  line.text_visible = has_text;
  return {};
}

std::string read_bpm_list(object& root, BpmList& out) {
  value v;
  std::string ferr;
  if (!find(root, "bpm_list", v, ferr)) return ferr.empty() ? "bpm_list: missing" : ferr;
  array a;
  if (!is(v, json_type::array) || v.get_array().get(a))
    return "bpm_list: expected a list, found " + type_name(v);
  std::size_t i = 0;
  for (auto item : a) {
    std::string key = "bpm_list[" + std::to_string(i) + "]";
    value pair;
    if (auto e = item.get(pair)) return key + ": " + broken(e);
    BpmPair bp;
    std::string err;
    array p;
    if (!is(pair, json_type::array) || pair.get_array().get(p))
      return key + ": expected [time, bpm]";
    std::size_t j = 0;
    for (auto part : p) {
      value x;
      if (auto e = part.get(x)) return key + ": " + broken(e);
      if (j == 0) err = read_time(x, bp.time);
      if (j == 1) err = read_number(x, bp.bpm);
      if (!err.empty()) return key + ": " + err;
      ++j;
    }
    if (j != 2) return key + ": expected [time, bpm]";
    if (bp.bpm <= 0) return key + ": bpm must be above 0";
    // So slow that one beat lasts longer than any number of seconds: no time of the chart,
    // not even the blank layers a line is given, could be placed.
    if (!std::isfinite(60.0 / bp.bpm)) return key + ": bpm too small: a beat would never end";
    out.push_back(bp);
    ++i;
  }
  if (out.empty()) return "bpm_list: empty";
  return {};
}

// A map from nlohmann read through the same rules as files.
struct Reparsed {
  simdjson::padded_string text;
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  value root;
  std::string error;
  explicit Reparsed(const nlohmann::json& j) {
    try {
      text =
          simdjson::padded_string(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (...) {
      error = "cannot serialise";
      return;
    }
    if (parser.iterate(text).get(doc) || doc.get_value().get(root)) error = "not valid JSON";
  }
};

// Insertion order of the sorted note lists, done for a whole chart at once.
void order_like_insertion(std::vector<NotePtr>& list) {
  struct Key {
    double s;
    long long sub;
    NotePtr n;
  };
  std::vector<Key> keys;
  keys.reserve(list.size());
  double min_start = std::numeric_limits<double>::infinity();
  long long i = 0;
  for (auto& n : list) {
    ++i;
    double s = n->start_time_second;
    bool front = !keys.empty() && s <= min_start;
    keys.push_back({s, front ? -i : i, std::move(n)});
    min_start = std::min(min_start, s);
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.s < b.s || (a.s == b.s && a.sub < b.sub); });
  for (std::size_t j = 0; j < keys.size(); ++j) list[j] = std::move(keys[j].n);
}

}  // namespace

// [SECTION] Public readers.

EventPtr event_from_json(const nlohmann::json& record, Channel type, std::string* error) {
  Reparsed r(record);
  if (!r.error.empty()) {
    if (error) *error = r.error;
    return nullptr;
  }
  EventPtr e;
  auto err = read_event(r.root, type, e);
  if (!err.empty()) {
    if (error) *error = err;
    return nullptr;
  }
  return e;
}

NotePtr note_from_json(const nlohmann::json& record, double bpm_factor, std::string* error) {
  Reparsed r(record);
  if (!r.error.empty()) {
    if (error) *error = r.error;
    return nullptr;
  }
  NotePtr n;
  auto err = read_note(r.root, bpm_factor, n);
  if (!err.empty()) {
    if (error) *error = err;
    return nullptr;
  }
  return n;
}

LoadResult load_line_json(const nlohmann::json& record, JudgeLine& line,
                          std::vector<NotePtr>& notes) {
  Reparsed r(record);
  if (!r.error.empty()) return LoadResult::fail(r.error);
  auto err = read_line(r.root, line, notes);
  if (!err.empty()) return LoadResult::fail(join("line", err));
  attach_ui_entry(line);
  for (auto& n : notes) n->load_note();
  return {};
}

namespace {
LoadResult read_small_map(const std::string& path, nlohmann::json& out) {
  std::string err;
  auto text = read_file(path, &err);
  if (!text) return LoadResult::fail(err);
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return LoadResult::fail(path + ": not valid JSON");
  if (!j.is_object()) return LoadResult::fail(path + ": expected a map");
  out = std::move(j);
  return {};
}
}  // namespace

LoadResult read_info_file(const std::string& path, nlohmann::json& out) {
  nlohmann::json j;
  if (auto r = read_small_map(path, j); !r) return r;
  for (const char* key : {"chart", "song", "illustration", "name", "level"}) {
    if (!j.contains(key)) return LoadResult::fail(path + ": " + key + ": missing");
    if (!j[key].is_string()) return LoadResult::fail(path + ": " + key + ": expected a text");
  }
  if (!j.contains("offset")) return LoadResult::fail(path + ": offset: missing");
  if (!j["offset"].is_number() || !std::isfinite(j["offset"].get<double>()))
    return LoadResult::fail(path + ": offset: expected a number");
  if (!base::is_plain_name(j["chart"].get<std::string>()))
    return LoadResult::fail(path + ": chart: not a file name inside the chart folder");
  out = std::move(j);
  return {};
}

LoadResult read_editor_file(const std::string& path, nlohmann::json& out) {
  nlohmann::json j;
  if (auto r = read_small_map(path, j); !r) return r;
  if (j.contains("editing") && !j["editing"].is_number())
    return LoadResult::fail(path + ": editing: expected a number");
  if (j.contains("group") && !j["group"].is_string())
    return LoadResult::fail(path + ": group: expected a text");
  out = std::move(j);
  return {};
}

// [SECTION] Loading a whole chart into the play model.

namespace {

std::atomic<unsigned> chart_threads{0};

unsigned threads_for(std::size_t bytes) {
  unsigned n = chart_threads.load();
  if (n > 0) return n;
  // Threads pay off only on big charts. Past eight the disk and the parts on one thread
  // (splitting, putting the model together) take most of the time.
  if (bytes < (1u << 20)) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs fn(i, t) for i in [0, n) on up to `threads` threads (t: which one, 0 the caller), in
// chunks handed out in order; fn returns false to stop, after which no chunk past i starts.
// Chunks below a stop all finish. done(end) hears, in order, that every index below end is done.
template <typename Fn, typename Done>
void for_each_parallel(std::size_t n, unsigned threads, std::size_t chunk, Fn fn, Done done) {
  std::atomic<std::size_t> next{0}, stop{n};
  std::mutex m;
  std::vector<char> finished((n + chunk - 1) / chunk, 0);
  std::size_t watermark = 0;  // chunks below it are all finished
  auto work = [&](unsigned t) {
    for (;;) {
      std::size_t c = next.fetch_add(1);
      std::size_t lo = c * chunk;
      if (lo >= n || lo > stop.load()) return;
      std::size_t hi = std::min(n, lo + chunk);
      for (std::size_t i = lo; i < hi; ++i)
        if (!fn(i, t)) {
          for (std::size_t s = stop.load(); i < s && !stop.compare_exchange_weak(s, i);) {
          }
          break;
        }
      std::lock_guard lock(m);
      finished[c] = 1;
      std::size_t w = watermark;
      while (w < finished.size() && finished[w]) ++w;
      if (w != watermark) done(std::min(n, w * chunk));
      watermark = w;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (auto& t : pool) t.join();
}

std::string read_head(object& root, BpmList& bpm, array& lines_el, bool count = true) {
  if (auto err = read_bpm_list(root, bpm); !err.empty()) return err;
  value lv;
  std::string ferr;
  if (!find(root, "lines_list", lv, ferr)) return ferr.empty() ? "lines_list: missing" : ferr;
  if (!is(lv, json_type::array) || lv.get_array().get(lines_el))
    return "lines_list: expected a list, found " + type_name(lv);
  if (!count) return {};  // the caller counts as it goes
  std::size_t line_count = 0;
  if (auto err = lines_el.count_elements().get(line_count)) return "lines_list: " + broken(err);
  if (line_count > max_lines)
    return "lines_list: more than " + std::to_string(max_lines) + " lines";
  return {};
}

std::string open_root(simdjson::ondemand::parser& parser, simdjson::ondemand::document& doc,
                      const char* data, std::size_t size, std::size_t readable, object& root) {
  std::string_view whole(data, size);
  if (whole.find_first_not_of(" \t\r\n") == std::string_view::npos) return broken(simdjson::EMPTY);
  if (auto err = parser.iterate(data, size, readable).get(doc)) return broken(err);
  json_type t;
  if (auto err = doc.type().get(t)) return broken(err);
  if (t != json_type::object) return "expected a chart map";
  if (auto err = doc.get_object().get(root)) return broken(err);
  return {};
}

// Every line record's text, found by one walk that skips over them. False when a record is
// not a map or is broken: the one-pass reader then names what is wrong, as it always has.
bool split_lines(array& lines_el, std::vector<std::string_view>& spans) {
  for (auto item : lines_el) {
    value rec;
    object o;
    std::string_view raw;
    if (item.get(rec) || !is(rec, json_type::object) || rec.get_object().get(o) ||
        o.raw_json().get(raw))
      return false;
    if (spans.size() == max_lines) return false;
    spans.push_back(raw);
  }
  return true;
}

// Lines and their channels made in batches ahead of their events, so they lie side by side in
// memory: a frame walks all of them, and between the events each would sit on a page of its own.
struct LineMaker {
  std::vector<JudgeLinePtr> batch;
  std::size_t made = 0, batch_start = 0;
  JudgeLinePtr next(std::size_t i) {
    if (i == made) {
      std::size_t n = std::min<std::size_t>(256, max_lines - made);
      batch.clear();
      batch_start = made;
      for (std::size_t k = 0; k < n; ++k) {
        batch.push_back(std::make_shared<JudgeLine>(static_cast<int>(made + k)));
        batch.back()->make_layers(4);
      }
      made += n;
    }
    return std::move(batch[i - batch_start]);
  }
};

// What every line needs once read: notes in time order, keeping file order among notes that
// start together, so a save writes them back as read and a resaved chart gives the same bytes.
void settle_notes(std::vector<NotePtr>& notes) {
  std::stable_sort(notes.begin(), notes.end(), [](const NotePtr& a, const NotePtr& b) {
    return a->start_time_second < b->start_time_second;
  });
}
void settle_line(JudgeLine& line) { settle_notes(line.notes); }

// The saved text of the chart around its line records, and of one record as a save writes it
// once the chart of `line_count` lines is installed (defined with the writer below).
std::string chart_text_head();
std::string chart_text_tail();
std::string installed_line_text(const JudgeLine& line, std::size_t index, std::size_t line_count);

LoadResult install(PlayScene& scene, std::vector<JudgeLinePtr> lines) {
  std::vector<NotePtr> all_notes;
  std::size_t total = 0;
  for (auto& line : lines) total += line->notes.size();
  all_notes.reserve(total);
  for (auto& line : lines) {
    line->scene = &scene;
    attach_ui_entry(*line);
    all_notes.insert(all_notes.end(), line->notes.begin(), line->notes.end());
  }
  for (auto& line : lines) settle_line(*line);  // after taking the file order for all_notes
  order_like_insertion(all_notes);
  // A note is a multi-hit when another one starts at exactly the same second.
  for (std::size_t a = 0; a < all_notes.size();) {
    std::size_t b = a + 1;
    while (b < all_notes.size() &&
           all_notes[b]->start_time_second == all_notes[a]->start_time_second)
      ++b;
    for (std::size_t c = a; c < b; ++c) all_notes[c]->is_multiple = b - a > 1;
    a = b;
  }
  for (auto& n : all_notes) n->load_note();
  scene.install_chart(std::move(lines), std::move(all_notes));
  return {};
}

// The tempo list is the one thing of the scene a line's reading uses (beats to seconds): set
// while the lines are read, the old one back unless the chart is installed.
class TempoSwap {
 public:
  explicit TempoSwap(const BpmList& bpm) : old_list_(Game.bpm_list), old_bpm_(Game.bpm) {
    Game.bpm_list = bpm;
    Game.bpm = bpm.front().bpm;
  }
  ~TempoSwap() {
    if (keep_) return;
    Game.bpm_list = std::move(old_list_);
    Game.bpm = old_bpm_;
  }
  void keep() { keep_ = true; }

 private:
  BpmList old_list_;
  double old_bpm_;
  bool keep_ = false;
};

// One pass over the whole document on this thread.
LoadResult load_serial(PlayScene& scene, const char* data, std::size_t size, std::size_t readable,
                       const std::string& file) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  object root;
  if (auto err = open_root(parser, doc, data, size, readable, root); !err.empty())
    return LoadResult::fail(file + ": " + err);
  BpmList bpm;
  array lines_el;
  if (auto err = read_head(root, bpm, lines_el); !err.empty())
    return LoadResult::fail(file + ": " + err);
  TempoSwap tempo(bpm);
  std::vector<JudgeLinePtr> lines;
  LineMaker maker;
  for (auto item : lines_el) {
    std::size_t i = lines.size();
    std::string where = "lines_list[" + std::to_string(i) + "]";
    if (i >= max_lines)
      return LoadResult::fail(file + ": lines_list: more than " + std::to_string(max_lines) +
                              " lines");
    lines.push_back(maker.next(i));
    value rec;
    std::string err;
    if (auto e = item.get(rec))
      err = ": " + broken(e);
    else
      err = read_line(rec, *lines.back(), lines.back()->notes);
    if (!err.empty()) return LoadResult::fail(file + ": " + join(where, err));
  }
  tempo.keep();
  return install(scene, std::move(lines));
}

// Where the line records lie, and the tempo list. `exact`: found by the whole-document walk;
// otherwise by the quick search below, which is only trusted once every record has been read to
// its end (a failure on a quick split is decided by the walk).
struct Split {
  BpmList bpm;
  std::vector<std::string_view> spans;
  bool exact = true;
};

bool split_by_walk(const char* data, std::size_t size, std::size_t readable, Split& out) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  object root;
  array lines_el;
  out = {};
  return open_root(parser, doc, data, size, readable, root).empty() &&
         read_head(root, out.bpm, lines_el, false).empty() && split_lines(lines_el, out.spans);
}  // the walk's index goes before the model grows

bool blank(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

// The chart as our saves write it (a tab per level): each line record starts on a line "\t\t{"
// and ends on the next line "\t\t}". Finding those takes a look at each brace on a few threads,
// where the walk needs a pass over every byte before any line can start. What is found must be a
// comma-separated list (checked here) of records that each read as one whole map (checked as they
// are read), inside a chart whose own "lines_list" this is (checked by reading the text around it).
bool split_tab_form(const char* data, std::size_t size, unsigned threads, Split& out) {
  std::string_view text(data, size);
  static constexpr std::string_view key = "\n\t\"lines_list\": [";
  std::size_t k = text.find(key);
  std::size_t close = text.rfind("\n\t]");
  if (k == std::string_view::npos || close == std::string_view::npos || close < k + key.size())
    return false;
  const std::size_t open = k + key.size() - 1;  // the list's '['
  close += 2;                                   // its ']'
  // Record starts and ends per piece of the list, in order.
  struct Found {
    std::vector<std::size_t> starts, ends;
  };
  std::vector<Found> found(threads);
  const std::size_t lo = open + 1, span = close - lo;
  for_each_parallel(
      threads, threads, 1,
      [&](std::size_t t, unsigned) {
        std::size_t a = lo + span * t / threads, b = lo + span * (t + 1) / threads;
        for (char brace : {'{', '}'}) {
          auto& list = brace == '{' ? found[t].starts : found[t].ends;
          for (const char* p = data + a; p < data + b;) {
            p = static_cast<const char*>(
                std::memchr(p, brace, static_cast<std::size_t>(data + b - p)));
            if (!p) break;
            if (p - data >= 3 && p[-1] == '\t' && p[-2] == '\t' && p[-3] == '\n')
              list.push_back(static_cast<std::size_t>(p - data));
            ++p;
          }
        }
        return true;
      },
      [](std::size_t) {});
  std::vector<std::size_t> starts, ends;
  for (auto& f : found) {
    starts.insert(starts.end(), f.starts.begin(), f.starts.end());
    ends.insert(ends.end(), f.ends.begin(), f.ends.end());
  }
  if (starts.empty() || starts.size() != ends.size() || starts.size() > max_lines) return false;
  std::size_t prev = lo;  // just past the last record's '}'
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] < prev || ends[i] < starts[i]) return false;
    const char* gap = data + prev;
    const char* gap_end = data + starts[i];
    if (i) {
      const char* comma = static_cast<const char*>(std::memchr(gap, ',', gap_end - gap));
      if (!comma || !blank(gap, comma) || !blank(comma + 1, gap_end)) return false;
    } else if (!blank(gap, gap_end)) {
      return false;
    }
    prev = ends[i] + 1;
  }
  if (!blank(data + prev, data + close)) return false;
  // The chart around the list, read as the walk would read the whole of it.
  std::string around;
  around.reserve(open + 1 + (size - close));
  around.append(data, open + 1).append(data + close, size - close);
  simdjson::padded_string head(around);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  object root;
  array lines_el;
  std::string_view raw;
  out = {};
  if (!open_root(parser, doc, head.data(), head.size(), head.size() + simdjson::SIMDJSON_PADDING,
                 root)
           .empty() ||
      !read_head(root, out.bpm, lines_el, false).empty() || lines_el.raw_json().get(raw) ||
      raw.data() != head.data() + open)
    return false;
  out.spans.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i)
    out.spans.emplace_back(data + starts[i], ends[i] + 1 - starts[i]);
  out.exact = false;
  return true;
}

// The lines on several threads, each record parsed on its own from its text. Every line is read
// exactly as the one pass reads it and the lines are put together in file order, so the model is
// the same whatever the number of threads. A failure is the first line's in file order.
// `release(end)` is told when the text before byte `end` is no longer needed.
// With `out`, each line's saved text is made by the thread that read it and handed to `out` in
// file order as soon as the lines before it are done. Nothing when a quick split failed.
template <typename Release>
std::optional<LoadResult> read_split(PlayScene& scene, const char* data, std::size_t size,
                                     std::size_t readable, const std::string& file,
                                     unsigned threads, Release& release, ChartTextSink* out,
                                     const Split& split) {
  const auto& spans = split.spans;
  TempoSwap tempo(split.bpm);
  std::vector<JudgeLinePtr> lines;
  lines.reserve(spans.size());
  LineMaker maker;
  for (std::size_t i = 0; i < spans.size(); ++i) lines.push_back(maker.next(i));
  maker.batch.clear();
  // An empty list is written "[]", which the pieces below cannot give.
  const bool writing = out && out->write && !spans.empty();
  bool refused = writing && !out->write(chart_text_head());
  const std::string tail = writing ? chart_text_tail() : std::string();
  std::vector<std::string> texts(writing ? spans.size() : 0);
  std::atomic<std::size_t> fail_at{spans.size()};
  // The texts go out on a thread of their own: a write may wait for the disk, and the readers
  // should not wait with it. Once every line is read and written it waits for the disk while
  // this thread puts the model together.
  std::mutex ready_m;
  std::condition_variable ready_cv;
  std::size_t ready = 0;
  bool reading = true;
  std::thread writer;
  if (writing)
    writer = std::thread([&] {
      std::size_t handed = 0;
      for (;;) {
        std::size_t end;
        {
          std::unique_lock lock(ready_m);
          ready_cv.wait(lock, [&] { return ready > handed || !reading; });
          end = ready;
          if (end == handed && !reading) break;
        }
        for (; handed < end; ++handed) {
          if (!refused && !out->write(texts[handed])) refused = true;
          std::string().swap(texts[handed]);
        }
      }
      if (refused || fail_at.load() < spans.size() || handed < spans.size()) return;
      out->whole = out->write(tail);
      if (out->whole && out->finished) out->finished();
    });
  auto stop_writer = [&] {
    if (!writer.joinable()) return;
    {
      std::lock_guard lock(ready_m);
      reading = false;
    }
    ready_cv.notify_one();
    writer.join();
  };

  std::vector<std::string> errors(spans.size());
  // Per thread: a parser, and a count of model writes (nobody watches this model yet).
  std::vector<std::unique_ptr<simdjson::ondemand::parser>> parsers(threads);
  std::vector<std::uint64_t> sinks(threads, 0);
  auto read_one = [&](std::size_t i, unsigned t) {
    if (!parsers[t]) {
      parsers[t] = std::make_unique<simdjson::ondemand::parser>();
      revision_sink = &sinks[t];
    }
    std::string_view text = spans[i];
    std::size_t room = readable - static_cast<std::size_t>(text.data() - data);
    simdjson::ondemand::document doc;
    value rec;
    std::string& err = errors[i];
    const char* more = nullptr;
    if (auto e = parsers[t]->iterate(text.data(), text.size(), room).get(doc))
      err = ": " + broken(e);
    else if (auto e2 = doc.get_value().get(rec))
      err = ": " + broken(e2);
    else if ((err = read_line(rec, *lines[i], lines[i]->notes)).empty() && !split.exact &&
             !doc.current_location().get(more))
      err = ": more than one value";  // a quick split that was wrong
    if (err.empty() && writing) texts[i] = installed_line_text(*lines[i], i, spans.size());
    if (!err.empty()) {
      for (std::size_t f = fail_at.load(); i < f && !fail_at.compare_exchange_weak(f, i);) {
      }
      return false;
    }
    return true;
  };
  auto done = [&](std::size_t end) {
    release(end < spans.size() ? static_cast<std::size_t>(spans[end].data() - data) : size);
    if (!writing) return;
    std::lock_guard lock(ready_m);
    ready = end;
    ready_cv.notify_one();
  };
  for_each_parallel(spans.size(), threads, 4, read_one, done);
  revision_sink = &model_revision;
  if (fail_at < spans.size()) {
    stop_writer();
    if (!split.exact) return std::nullopt;
    return LoadResult::fail(file + ": " +
                            join("lines_list[" + std::to_string(fail_at) + "]", errors[fail_at]));
  }
  {
    // The writer sees every line done; it finishes the text while the model is installed.
    std::lock_guard lock(ready_m);
    reading = false;
  }
  ready_cv.notify_one();
  for (std::uint64_t n : sinks) model_revision += n;
  tempo.keep();
  LoadResult r = install(scene, std::move(lines));
  stop_writer();
  return r;
}

template <typename Release>
LoadResult load_threaded(PlayScene& scene, const char* data, std::size_t size, std::size_t readable,
                         const std::string& file, unsigned threads, Release release,
                         ChartTextSink* out) {
  Split split;
  if (split_tab_form(data, size, threads, split)) {
    if (auto r = read_split(scene, data, size, readable, file, threads, release, out, split))
      return std::move(*r);
    out = nullptr;  // what it handed on is not the chart's text: the save starts again
  }
  if (!split_by_walk(data, size, readable, split))
    return load_serial(scene, data, size, readable, file);
  return *read_split(scene, data, size, readable, file, threads, release, out, split);
}

LoadResult load_text(PlayScene& scene, const char* data, std::size_t size, std::size_t readable,
                     const std::string& file, base::MappedFile* map = nullptr,
                     ChartTextSink* out = nullptr) {
  unsigned threads = threads_for(size);
  if (threads <= 1) return load_serial(scene, data, size, readable, file);
  return load_threaded(
      scene, data, size, readable, file, threads,
      [&](std::size_t end) {
        if (map) map->release_before(end);
      },
      out);
}

}  // namespace

void set_chart_threads(unsigned n) { chart_threads = n; }

LoadResult PlayScene::load_chart_text(std::string_view json, const std::string& file) {
  simdjson::padded_string text(json);
  return load_text(*this, text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING, file);
}

LoadResult PlayScene::load_chart_file(const std::string& path, ChartTextSink* text) {
  base::MappedFile map;
  if (!map.open(path, simdjson::SIMDJSON_PADDING)) return LoadResult::fail("cannot read " + path);
  return load_text(*this, map.data(), map.size(), map.readable(), path, &map, text);
}

LoadResult PlayScene::load_chart(const nlohmann::json& chart) {
  std::string text;
  try {
    text = chart.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return LoadResult::fail("chart: cannot serialise");
  }
  return load_chart_text(text, "chart");
}

// [SECTION] Writing.

namespace {

class Writer : public JsonWriter {
 public:
  void time(int depth, const BeatTime& t0) {
    BeatTime t = file_time(t0);
    s += '[';
    nl(depth + 1);
    integer(t.whole);
    s += ',';
    nl(depth + 1);
    integer(t.num);
    s += ',';
    nl(depth + 1);
    integer(t.den);
    nl(depth);
    s += ']';
  }
  void rgb(int depth, const Color& c) {
    auto b = [](double v) {
      return static_cast<long long>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    s += '[';
    nl(depth + 1);
    integer(b(c.r));
    s += ',';
    nl(depth + 1);
    integer(b(c.g));
    s += ',';
    nl(depth + 1);
    integer(b(c.b));
    nl(depth);
    s += ']';
  }

  void event(int d, const Event& e) {
    s += '{';
    key(d + 1, "easing_mode");
    integer(e.easing_mode);
    s += ',';
    key(d + 1, "easing_value");
    if (e.easing_mode == 1) {
      const auto& p = e.bezier_points();
      s += '[';
      for (int i = 0; i < 4; ++i) {
        if (i) s += ',';
        nl(d + 2);
        real(p[i]);
      }
      nl(d + 1);
      s += ']';
    } else if (e.easing_mode == 2) {
      text(e.custom_function());
    } else {
      integer(e.easing_type);
    }
    s += ',';
    key(d + 1, "end_time");
    time(d + 1, e.end_time);
    s += ',';
    key(d + 1, "end_value");
    value(d + 1, e, false);
    s += ',';
    key(d + 1, "link_group");
    integer(e.link_group);
    s += ',';
    key(d + 1, "start_time");
    time(d + 1, e.start_time);
    s += ',';
    key(d + 1, "start_value");
    value(d + 1, e, true);
    nl(d);
    s += '}';
  }
  void value(int d, const Event& e, bool start) {
    if (e.type == Channel::color)
      rgb(d, start ? e.start_color() : e.end_color());
    else if (e.type == Channel::text)
      text(start ? e.start_text() : e.end_text());
    else
      real(start ? e.start_value : e.end_value);
  }
  void events(int d, const EventManager& ch) {
    s += '[';
    bool first = true;
    for (const auto& e : ch.list) {
      if (!e) continue;
      if (!first) s += ',';
      first = false;
      nl(d + 1);
      event(d + 1, *e);
    }
    nl(d);
    s += ']';
  }
  void note(int d, const Note& n) {
    s += '{';
    key(d + 1, "above");
    boolean(n.above);
    s += ',';
    key(d + 1, "alpha");
    real(n.alpha);
    s += ',';
    key(d + 1, "end_time");
    time(d + 1, n.end_time);
    s += ',';
    key(d + 1, "fake");
    boolean(n.fake);
    s += ',';
    key(d + 1, "offset_y");
    real(n.y_offset);
    s += ',';
    key(d + 1, "position_x");
    real(floor3(n.position_x));
    s += ',';
    key(d + 1, "size");
    real(n.size);
    s += ',';
    key(d + 1, "speed");
    real(n.speed);
    s += ',';
    key(d + 1, "start_time");
    time(d + 1, n.start_time);
    s += ',';
    key(d + 1, "type");
    integer(n.type);
    s += ',';
    key(d + 1, "visible_time");
    real(n.visible_time);
    nl(d);
    s += '}';
  }
  void line(int d, const JudgeLine& l) { line(d, l, l.notes, l.father); }
  // With the notes in the order given and the parent given.
  void line(int d, const JudgeLine& l, const std::vector<NotePtr>& notes, int father) {
    s += '{';
    key(d + 1, "cover");
    boolean(l.is_cover);
    s += ',';
    static constexpr std::pair<Channel, std::string_view> keys[] = {
        {Channel::alpha, "alpha"},
        {Channel::x, "position_x"},
        {Channel::y, "position_y"},
        {Channel::rotate, "rotate"},
        {Channel::undivided_speed, "speed"}};
    bool any_layer = false;
    for (const auto& layer : l.event_layers) {
      bool any = false;
      for (auto [c, k] : keys) {
        if (layer->channel(c)->list.empty()) continue;
        if (!any_layer) {
          key(d + 1, "events");
          s += '[';
          any_layer = true;
        } else if (!any) {
          s += ',';
        }
        if (!any) {
          nl(d + 2);
          s += '{';
        } else {
          s += ',';
        }
        any = true;
        key(d + 3, k);
        events(d + 3, *layer->channel(c));
      }
      if (any) {
        nl(d + 2);
        s += '}';
      }
    }
    if (any_layer) {
      nl(d + 1);
      s += "],";
    }
    bool any_ext = false;
    static constexpr Channel ext_order[] = {Channel::color, Channel::scale_x, Channel::scale_y,
                                            Channel::text};
    for (Channel c : ext_order) {
      const EventManager* ch = l.extended->channel(c);
      if (ch->list.empty()) continue;
      if (!any_ext) {
        key(d + 1, "extended_events");
        s += '{';
      } else {
        s += ',';
      }
      any_ext = true;
      key(d + 2, channel_name(c));
      events(d + 2, *ch);
    }
    if (any_ext) {
      nl(d + 1);
      s += "},";
    }
    key(d + 1, "group");
    text(l.group);
    s += ',';
    key(d + 1, "name");
    text(l.line_name);
    s += ',';
    if (!notes.empty()) {
      key(d + 1, "notes");
      s += '[';
      for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) s += ',';
        nl(d + 2);
        note(d + 2, *notes[i]);
      }
      nl(d + 1);
      s += "],";
    }
    key(d + 1, "order");
    integer(l.z_order);
    s += ',';
    key(d + 1, "parent");
    integer(father);
    s += ',';
    key(d + 1, "texture");
    text(l.line_texture);
    s += ',';
    key(d + 1, "ui_link");
    text(l.attach_ui_name);
    nl(d);
    s += '}';
  }
};

}  // namespace

namespace {
// Roughly what a line's records take, so texts grow without copies.
std::size_t line_size_guess(const JudgeLine& l) {
  std::size_t events = 0;
  for (const auto& layer : l.event_layers)
    for (Channel c : EventLayer::types_list) events += layer->channel(c)->list.size();
  for (Channel c : EventLayer::types_list_extended) events += l.extended->channel(c)->list.size();
  return 512 + events * 340 + l.notes.size() * 420;
}
}  // namespace

namespace {
// Up to the line list's opening bracket.
void write_head(Writer& w) {
  w.s += '{';
  w.key(1, "bpm_list");
  if (Game.bpm_list.empty()) {
    w.s += "[]";
  } else {
    w.s += '[';
    for (std::size_t i = 0; i < Game.bpm_list.size(); ++i) {
      if (i) w.s += ',';
      w.nl(2);
      w.s += '[';
      w.nl(3);
      w.time(3, Game.bpm_list[i].time);
      w.s += ',';
      w.nl(3);
      w.real(Game.bpm_list[i].bpm);
      w.nl(2);
      w.s += ']';
    }
    w.nl(1);
    w.s += ']';
  }
  w.s += ',';
  w.key(1, "lines_list");
}
// From after the line list's last record.
void write_tail(Writer& w, bool empty_list) {
  if (empty_list) {
    w.s += ']';
  } else {
    w.nl(1);
    w.s += ']';
  }
  w.s += ',';
  w.key(1, "version");
  w.text(Game.nvo_version);
  w.nl(0);
  w.s += '}';
}

std::string chart_text_head() {
  Writer w;
  write_head(w);
  w.s += '[';
  return std::move(w.s);
}

std::string chart_text_tail() {
  Writer w;
  write_tail(w, false);
  return std::move(w.s);
}

std::string installed_line_text(const JudgeLine& line, std::size_t index, std::size_t line_count) {
  Writer w;
  w.s.reserve(line_size_guess(line));
  if (index) w.s += ',';
  w.nl(2);
  // As installing leaves the line: notes settled into time order, a parent that is not a line
  // of the chart dropped.
  std::vector<NotePtr> notes = line.notes;
  settle_notes(notes);
  int father =
      line.father >= 0 && static_cast<std::size_t>(line.father) < line_count ? line.father : -1;
  w.line(2, line, notes, father);
  return std::move(w.s);
}
}  // namespace

bool write_chart_pieces(const PlayScene& ps, const std::function<bool(std::string_view)>& sink) {
  Writer w;
  write_head(w);
  const auto& lines = ps.lines_list;
  w.s += '[';
  if (!lines.empty()) {
    if (!sink(w.s)) return false;
    w.s.clear();
    // Runs of lines of about the same size, a few per thread so that none waits long for
    // another; each run's text is handed on once every run before it is.
    std::vector<std::size_t> guess(lines.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) total += guess[i] = line_size_guess(*lines[i]);
    unsigned threads = threads_for(total);
    std::size_t want = std::max<std::size_t>(1, total / (threads * 8));
    std::vector<std::size_t> starts{0};
    std::size_t run = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (run >= want) {
        starts.push_back(i);
        run = 0;
      }
      run += guess[i];
    }
    starts.push_back(lines.size());
    const std::size_t runs = starts.size() - 1;
    std::vector<std::string> texts(runs);
    std::atomic<bool> refused{false};
    std::size_t handed = 0;
    for_each_parallel(
        runs, threads, 1,
        [&](std::size_t r, unsigned) {
          if (refused) return false;
          Writer part;
          std::size_t size = 0;
          for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) size += guess[i];
          part.s.reserve(size);
          for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) {
            if (i) part.s += ',';
            part.nl(2);
            part.line(2, *lines[i]);
          }
          texts[r] = std::move(part.s);
          return true;
        },
        [&](std::size_t end) {
          for (; handed < end; ++handed) {
            if (!refused && !sink(texts[handed])) refused = true;
            std::string().swap(texts[handed]);
          }
        });
    if (refused) return false;
  }
  write_tail(w, lines.empty());
  return sink(w.s);
}

std::string write_chart_text(const PlayScene& ps) {
  std::string out;
  std::size_t size = 4096;
  for (const auto& l : ps.lines_list) size += line_size_guess(*l);
  out.reserve(size);
  write_chart_pieces(ps, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

std::string write_line_text(const JudgeLine& line) {
  Writer w;
  w.line(2, line);
  return std::move(w.s);
}

std::string dump_json(const nlohmann::json& value) {
  return value.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
}

std::string local_time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d_%02d_%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

nlohmann::json editor_file_json(const PlayScene& ps, double editing) {
  std::string group = "Default";
  if (ps.editor_data.is_object() && ps.editor_data.contains("group") &&
      ps.editor_data["group"].is_string())
    group = ps.editor_data["group"].get<std::string>();
  return {{"editing", std::isfinite(editing) ? editing : 0.0},
          {"last_edit", local_time_stamp()},
          {"group", group}};
}

LoadResult save_nvo(const PlayScene& ps, const std::string& folder) {
  return save_nvo(ps, folder, editor_file_json(ps, Game.current_time));
}

ChartSave::ChartSave(const PlayScene& ps, const std::string& folder) {
  std::string chart = "chart.json";
  if (ps.info.is_object() && ps.info.contains("chart") && ps.info["chart"].is_string())
    chart = ps.info["chart"].get<std::string>();
  if (!base::is_plain_name(chart)) {
    error_ = "data.json: chart: not a file name inside the chart folder";
    return;
  }
  base::remove_leftovers(folder);
  const std::string names[3] = {chart, "data.json", ".editor"};
  files_.reserve(3);
  for (const auto& name : names) {
    base::TempFile& f = files_.emplace_back(folder + name);
    if (!f.ok()) {
      error_ = f.error();
      return;
    }
  }
}

bool ChartSave::chart_text(std::string_view piece) {
  if (!error_.empty()) return false;
  if (!files_[0].write(piece, &error_)) return false;
  // Every few megabytes: the disk gets work early, without a call for every small piece.
  unwritten_ += piece.size();
  if (unwritten_ >= (4u << 20)) {
    files_[0].start_writeback();
    unwritten_ = 0;
  }
  return true;
}

void ChartSave::chart_done() {
  if (error_.empty()) files_[0].finish(&error_);
}

LoadResult ChartSave::finish(const PlayScene& ps, const nlohmann::json& editor) {
  if (!error_.empty() || !files_[1].write(dump_json(ps.info), &error_) ||
      !files_[2].write(dump_json(editor), &error_))
    return LoadResult::fail(error_);
  std::vector<base::TempFile*> all;
  for (auto& f : files_) all.push_back(&f);
  if (!base::commit_all(all, &error_)) return LoadResult::fail(error_);
  return {};
}

LoadResult save_nvo(const PlayScene& ps, const std::string& folder, const nlohmann::json& editor) {
  ChartSave save(ps, folder);
  if (!save.ok()) return save.finish(ps, editor);
  // The chart text goes to disk piece by piece as it is made, the disk starting on each at once.
  write_chart_pieces(ps, [&](std::string_view piece) { return save.chart_text(piece); });
  return save.finish(ps, editor);
}

LoadResult open_and_resave(PlayScene& ps, const std::string& folder) {
  std::optional<ChartSave> save;
  ChartTextSink text;
  text.write = [&](std::string_view piece) {
    if (!save) save.emplace(ps, folder);  // the info, which names the chart file, is read by now
    return save->chart_text(piece);
  };
  text.finished = [&] { save->chart_done(); };
  if (auto r = ps.open(&text); !r) return r;
  // The editor opens at the time it was saved at, and saves that time back.
  Game.current_time = ps.editor_data.value("editing", 0.0);
  if (!text.whole) {
    // Read on one thread, or the text stopped on a failed write: the ordinary save, from the start.
    save.reset();
    return save_nvo(ps, folder);
  }
  return save->finish(ps, editor_file_json(ps, Game.current_time));
}

// [SECTION] Templates.

namespace {
nlohmann::json legacy_event(double from, double to) {
  return {{"start_time", {0, 0, 1}},
          {"end_time", {1, 0, 1}},
          {"start_value", from},
          {"end_value", to},
          {"easing_type", 1},
          {"use_bezier", false},
          {"bezier_points", {0.0, 0.0, 0.0, 0.0}},
          {"link_group", 0}};
}
}  // namespace

nlohmann::json event_layer_template() {
  return {{"speed", {legacy_event(10, 10)}},
          {"rotate", {legacy_event(0, 0)}},
          {"alpha", {legacy_event(0, 1)}},
          {"position_x", {legacy_event(0, 0)}},
          {"position_y", {legacy_event(0, 0)}}};
}

nlohmann::json line_template() {
  return {{"group", "Default"},    {"name", "Untitled"},
          {"texture", "line.png"}, {"layers", nlohmann::json::array()},
          {"parent", -1},          {"cover", 1},
          {"ui_link", ""},         {"order", 0}};
}

nlohmann::json new_chart_template() {
  nlohmann::json layer = event_layer_template();
  layer["speed"][0]["start_value"] = 0;
  layer["speed"][0]["end_value"] = 0;
  nlohmann::json line = {{"group", "Default"}, {"name", "Untitled"}, {"texture", "line.png"},
                         {"parent", -1},       {"cover", 0},         {"order", 0},
                         {"ui_link", ""},      {"layers", {layer}}};
  return {
      {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {line}}, {"version", Game.nvo_version}};
}

nlohmann::json data_template() {
  return {{"name", "Unknow"},      {"artist", "Unknow"},
          {"charter", "Unknow"},   {"illustrator", "Unknow"},
          {"level", "SP Lv.?"},    {"id", "ididid"},
          {"song", "song.mp3"},    {"illustration", "illustration.json"},
          {"chart", "chart.json"}, {"offset", 0}};
}

nlohmann::json editor_data_template() {
  return {{"editing", 0.0}, {"last_edit", "Unknow"}, {"group", "Default"}};
}

nlohmann::json event_template() {
  return {{"start_time", {0, 0, 0}}, {"end_time", {0, 0, 0}}, {"start_value", 0}, {"end_value", 0},
          {"easing_mode", 0},        {"easing_value", 1},     {"link_group", 0}};
}

}  // namespace core
