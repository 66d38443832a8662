#include "core/chart_file.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/play_scene.h"

namespace core {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

namespace {

constexpr std::size_t max_lines = 100000;

// [SECTION] Reading values. Each helper returns "" on success or what was wrong.

std::string type_name(element e) {
  switch (e.type()) {
    case element_type::ARRAY:
      return "a list";
    case element_type::OBJECT:
      return "a map";
    case element_type::STRING:
      return "a text";
    case element_type::BOOL:
      return "a boolean";
    case element_type::NULL_VALUE:
      return "null";
    default:
      return "a number";
  }
}

bool is_number(element e) {
  auto t = e.type();
  return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

std::string read_number(element e, double& out) {
  if (!is_number(e)) return "expected a number, found " + type_name(e);
  double d = 0;
  if (e.get_double().get(d) || !std::isfinite(d)) return "not a finite number";
  out = d;
  return {};
}

std::string read_int(element e, long long lo, long long hi, long long& out) {
  double d = 0;
  if (auto err = read_number(e, d); !err.empty()) return err;
  d = std::trunc(d);
  if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return "number out of range";
  out = static_cast<long long>(d);
  return {};
}

std::string read_i32(element e, std::int32_t& out) {
  long long v = 0;
  auto err = read_int(e, std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max(), v);
  if (err.empty()) out = static_cast<std::int32_t>(v);
  return err;
}

std::string read_number(element e, Tracked<double>& out) {
  double d = 0;
  auto err = read_number(e, d);
  if (err.empty()) out = d;
  return err;
}

std::string read_i32(element e, Tracked<std::int32_t>& out) {
  std::int32_t v = 0;
  auto err = read_i32(e, v);
  if (err.empty()) out = v;
  return err;
}

std::string read_bool(element e, bool& out) {
  if (e.type() == element_type::BOOL) {
    out = bool(e.get_bool().value_unsafe());
    return {};
  }
  double d = 0;
  if (is_number(e) && read_number(e, d).empty()) {
    out = d != 0;
    return {};
  }
  return "expected a boolean, found " + type_name(e);
}

std::string read_text(element e, std::string& out) {
  std::string_view v;
  if (e.get_string().get(v)) return "expected a text, found " + type_name(e);
  out.assign(v);
  return {};
}

std::string read_time(element e, BeatTime& out) {
  array a;
  if (e.get_array().get(a))
    return "expected a time [beats, numerator, denominator], found " + type_name(e);
  if (a.size() != 3) return "a time needs 3 numbers, found " + std::to_string(a.size());
  std::int32_t v[3];
  int i = 0;
  for (element x : a) {
    if (auto err = read_i32(x, v[i]); !err.empty()) return err;
    ++i;
  }
  if (v[2] == 0) return "time has denominator 0";
  out = {v[0], v[1], v[2]};
  return {};
}

std::string read_rgb(element e, Color& out) {
  array a;
  if (e.get_array().get(a) || a.size() != 3) return "expected a colour [r, g, b]";
  long long c[3];
  int i = 0;
  for (element x : a) {
    if (auto err = read_int(x, -1000000, 1000000, c[i]); !err.empty()) return err;
    ++i;
  }
  out = Color::from_rgb8(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
  return {};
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

// [SECTION] Records.

std::string read_event(element rec, Channel ch, EventPtr& out) {
  object o;
  if (rec.get_object().get(o)) return ": expected an event record, found " + type_name(rec);
  element st{}, et{}, sv{}, ev{}, lg{}, bp{}, ub{}, etype{}, emode{}, evalue{};
  bool has_st = false, has_et = false, has_sv = false, has_ev = false, has_lg = false,
       has_bp = false, has_ub = false, has_etype = false, has_emode = false, has_evalue = false;
  for (auto field : o) {
    std::string_view k = field.key;
    if (k == "start_time")
      st = field.value, has_st = true;
    else if (k == "end_time")
      et = field.value, has_et = true;
    else if (k == "start_value")
      sv = field.value, has_sv = true;
    else if (k == "end_value")
      ev = field.value, has_ev = true;
    else if (k == "link_group")
      lg = field.value, has_lg = true;
    else if (k == "bezier_points")
      bp = field.value, has_bp = true;
    else if (k == "use_bezier")
      ub = field.value, has_ub = true;
    else if (k == "easing_type")
      etype = field.value, has_etype = true;
    else if (k == "easing_mode")
      emode = field.value, has_emode = true;
    else if (k == "easing_value")
      evalue = field.value, has_evalue = true;
  }
  if (!has_st) return "start_time: missing";
  if (!has_et) return "end_time: missing";
  if (!has_sv) return "start_value: missing";
  if (!has_ev) return "end_value: missing";
  auto e = std::make_shared<Event>();
  e->type = ch;
  BeatTime t;
  if (auto err = read_time(st, t); !err.empty()) return at("start_time", err);
  e->set_start_time(t);
  if (auto err = read_time(et, t); !err.empty()) return at("end_time", err);
  e->set_end_time(t);
  if (ch == Channel::color) {
    EventExtra& x = e->ext();
    if (auto err = read_rgb(sv, x.start_color); !err.empty()) return at("start_value", err);
    if (auto err = read_rgb(ev, x.end_color); !err.empty()) return at("end_value", err);
  } else if (ch == Channel::text) {
    EventExtra& x = e->ext();
    if (auto err = read_text(sv, x.start_text); !err.empty()) return at("start_value", err);
    if (auto err = read_text(ev, x.end_text); !err.empty()) return at("end_value", err);
  } else {
    if (auto err = read_number(sv, e->start_value); !err.empty()) return at("start_value", err);
    if (auto err = read_number(ev, e->end_value); !err.empty()) return at("end_value", err);
  }
  if (has_lg)
    if (auto err = read_i32(lg, e->link_group); !err.empty()) return at("link_group", err);
  auto read_points = [&](element v) -> std::string {
    array a;
    if (v.get_array().get(a) || a.size() != 4) return "expected 4 numbers";
    std::array<double, 4> p{};
    int i = 0;
    for (element x : a)
      if (auto err = read_number(x, p[i++]); !err.empty()) return err;
    e->set_bezier_points(p);
    return {};
  };
  if (has_bp) {
    // The older record form.
    bool use = false;
    if (has_ub)
      if (auto err = read_bool(ub, use); !err.empty()) return at("use_bezier", err);
    e->easing_mode = use ? 1 : 0;
    if (auto err = read_points(bp); !err.empty()) return at("bezier_points", err);
    std::int32_t legacy = 1;
    if (has_etype)
      if (auto err = read_i32(etype, legacy); !err.empty()) return at("easing_type", err);
    e->easing_type = legacy_to_ease(legacy);
  } else {
    if (has_emode)
      if (auto err = read_i32(emode, e->easing_mode); !err.empty()) return at("easing_mode", err);
    if (has_evalue) {
      if (e->easing_mode == 1) {
        if (auto err = read_points(evalue); !err.empty()) return at("easing_value", err);
      } else if (e->easing_mode == 2) {
        std::string text;
        if (auto err = read_text(evalue, text); !err.empty()) return at("easing_value", err);
        e->set_custom_function(std::move(text));
      } else {
        if (auto err = read_i32(evalue, e->easing_type); !err.empty())
          return at("easing_value", err);
      }
    }
  }
  out = std::move(e);
  return {};
}

std::string read_note(element rec, double bpm_factor, NotePtr& out) {
  object o;
  if (rec.get_object().get(o)) return ": expected a note record, found " + type_name(rec);
  static constexpr std::array<std::string_view, 11> keys = {
      "start_time", "end_time", "type",  "above",        "alpha",   "fake",
      "position_x", "size",     "speed", "visible_time", "offset_y"};
  std::array<element, 11> v{};
  std::array<bool, 11> seen{};
  for (auto field : o)
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (field.key == keys[i]) {
        v[i] = field.value;
        seen[i] = true;
        break;
      }
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!seen[i]) return std::string(keys[i]) + ": missing";
  auto n = std::make_shared<Note>();
  n->bpm_factor = bpm_factor;
  BeatTime t;
  if (auto err = read_time(v[0], t); !err.empty()) return at(keys[0], err);
  n->set_start_time(t);
  if (auto err = read_time(v[1], t); !err.empty()) return at(keys[1], err);
  n->set_end_time(t);
  std::int32_t type = 0;
  if (auto err = read_i32(v[2], type); !err.empty()) return at(keys[2], err);
  n->type = type;
  if (auto err = read_bool(v[3], n->above); !err.empty()) return at(keys[3], err);
  if (auto err = read_number(v[4], n->alpha); !err.empty()) return at(keys[4], err);
  if (auto err = read_bool(v[5], n->fake); !err.empty()) return at(keys[5], err);
  if (auto err = read_number(v[6], n->position_x); !err.empty()) return at(keys[6], err);
  if (auto err = read_number(v[7], n->size); !err.empty()) return at(keys[7], err);
  if (auto err = read_number(v[8], n->speed); !err.empty()) return at(keys[8], err);
  if (auto err = read_number(v[9], n->visible_time); !err.empty()) return at(keys[9], err);
  if (auto err = read_number(v[10], n->y_offset); !err.empty()) return at(keys[10], err);
  out = std::move(n);
  return {};
}

std::string read_channel_list(element list, EventLayer& layer, Channel ch) {
  array a;
  if (list.get_array().get(a)) return ": expected a list of events, found " + type_name(list);
  std::size_t i = 0;
  for (element rec : a) {
    EventPtr e;
    if (auto err = read_event(rec, ch, e); !err.empty())
      return join("[" + std::to_string(i) + "]", err);
    layer.add_event(e, ch);
    ++i;
  }
  return {};
}

std::string read_layer(element map, EventLayer& layer) {
  if (map.type() == element_type::NULL_VALUE) return {};
  object o;
  if (map.get_object().get(o)) return ": expected a layer map, found " + type_name(map);
  static constexpr std::pair<std::string_view, Channel> order[] = {{"position_x", Channel::x},
                                                                   {"position_y", Channel::y},
                                                                   {"rotate", Channel::rotate},
                                                                   {"alpha", Channel::alpha}};
  element v;
  if (!o["speed"].get(v)) {
    if (auto err = read_channel_list(v, layer, Channel::undivided_speed); !err.empty())
      return join("speed", err);
  }
  layer.add_floor_pos_to_speed();
  for (auto [key, ch] : order)
    if (!o[key].get(v))
      if (auto err = read_channel_list(v, layer, ch); !err.empty()) return join(key, err);
  return {};
}

// Parsed once: the layer template and the blank layer.
struct Templates {
  simdjson::dom::parser parser_a, parser_b;
  element layer, blank;
  Templates() {
    static const std::string a = event_layer_template().dump();
    nlohmann::json b = event_layer_template();
    b.erase("speed");
    b["alpha"][0]["end_value"] = 0;
    static const std::string bs = b.dump();
    layer = parser_a.parse(a).value_unsafe();
    blank = parser_b.parse(bs).value_unsafe();
  }
};
Templates& templates() {
  static Templates t;
  return t;
}

std::string read_line(element rec, JudgeLine& line, std::vector<NotePtr>& notes) {
  object o;
  if (rec.get_object().get(o)) return ": expected a line record, found " + type_name(rec);
  element v;
  auto text = [&](std::string_view key, std::string& out) -> std::string {
    if (o[key].get(v)) return std::string(key) + ": missing";
    return at(key, read_text(v, out));
  };
  auto integer = [&](std::string_view key, int& out) -> std::string {
    if (o[key].get(v)) return std::string(key) + ": missing";
    std::int32_t i = 0;
    auto err = read_i32(v, i);
    out = i;
    return at(key, err);
  };
  if (auto e = text("group", line.group); !e.empty()) return e;
  if (auto e = text("name", line.line_name); !e.empty()) return e;
  if (auto e = text("texture", line.line_texture); !e.empty()) return e;
  if (auto e = integer("order", line.z_order); !e.empty()) return e;
  if (auto e = integer("parent", line.father); !e.empty()) return e;
  if (auto e = text("ui_link", line.attach_ui_name); !e.empty()) return e;
  line.is_cover = false;
  if (!o["cover"].get(v))
    if (auto e = at("cover", read_bool(v, line.is_cover)); !e.empty()) return e;

  line.default_color = Color::from_hex(Game.gold_color);
  if (line.line_texture != "line.png") line.default_color = Color{};
  line.has_attach_ui = false;
  line.hit_line = false;
  for (const char* name : PlayScene::ui_names)
    if (line.attach_ui_name == name) {
      line.has_attach_ui = true;
      if (Game.PS) line.attach_ui = Game.PS->ui_objs[name];
      line.hit_line = true;
      line.default_color = Color{};
    }

  std::vector<element> layers;
  std::string_view layers_key = "events";
  if (!o["events"].get(v) || (layers_key = "layers", !o["layers"].get(v))) {
    array a;
    if (v.get_array().get(a)) return std::string(layers_key) + ": expected a list of layers";
    for (element m : a) layers.push_back(m);
    while (!layers.empty() && layers.back().type() == element_type::NULL_VALUE) layers.pop_back();
  }
  if (layers.empty()) layers.push_back(templates().layer);
  while (layers.size() < 4) layers.push_back(templates().blank);
  if (line.event_layers.size() != layers.size() || !line.extended) line.make_layers(layers.size());
  for (std::size_t i = 0; i < 4; ++i)
    if (auto e = read_layer(layers[i], *line.event_layers[i]); !e.empty())
      return join(std::string(layers_key) + "[" + std::to_string(i) + "]", e);

  line.text_visible = false;
  if (!o["extended_events"].get(v)) {
    object ext;
    if (v.get_object().get(ext)) return "extended_events: expected a map";
    element list;
    if (!ext["color"].get(list)) {
      if (auto e = read_channel_list(list, *line.extended, Channel::color); !e.empty())
        return join("extended_events.color", e);
      line.default_color = Color{};
    }
    if (!ext["text"].get(list)) {
      if (auto e = read_channel_list(list, *line.extended, Channel::text); !e.empty())
        return join("extended_events.text", e);
      line.text_visible = true;
      line.default_color = Color{};
      line.hit_line = true;
    }
    for (Channel c : {Channel::scale_x, Channel::scale_y}) {
      std::string_view key = channel_name(c);
      if (!ext[key].get(list))
        if (auto e = read_channel_list(list, *line.extended, c); !e.empty())
          return join("extended_events." + std::string(key), e);
    }
  }

  if (!o["notes"].get(v)) {
    array a;
    if (v.get_array().get(a)) return "notes: expected a list of notes";
    std::size_t i = 0;
    for (element rec_n : a) {
      NotePtr n;
      if (auto e = read_note(rec_n, line.bpm_factor, n); !e.empty())
        return join("notes[" + std::to_string(i) + "]", e);
      (n->above ? line.NoteUp : line.NoteDown).add_note(*n);
      line.load_floor_pos_for(*n);
      n->from_line = line.id;
      n->from_line_node = &line;
      notes.push_back(std::move(n));
      ++i;
    }
  }
  return {};
}

std::string read_bpm_list(element root, BpmList& out) {
  object o;
  if (root.get_object().get(o)) return "expected a chart map, found " + type_name(root);
  element v;
  if (o["bpm_list"].get(v)) return "bpm_list: missing";
  array a;
  if (v.get_array().get(a)) return "bpm_list: expected a list, found " + type_name(v);
  if (a.size() == 0) return "bpm_list: empty";
  std::size_t i = 0;
  for (element pair : a) {
    std::string key = "bpm_list[" + std::to_string(i) + "]";
    array p;
    if (pair.get_array().get(p) || p.size() != 2) return key + ": expected [time, bpm]";
    auto it = p.begin();
    BpmPair bp;
    if (auto err = read_time(*it, bp.time); !err.empty()) return key + ": " + err;
    ++it;
    if (auto err = read_number(*it, bp.bpm); !err.empty()) return key + ": " + err;
    if (bp.bpm <= 0) return key + ": bpm must be above 0";
    out.push_back(bp);
    ++i;
  }
  return {};
}

// Re-parses a map through the fast reader so every record goes through one set of rules.
struct Reparsed {
  simdjson::dom::parser parser;
  element root;
  std::string error;
  explicit Reparsed(const nlohmann::json& j) {
    std::string text;
    try {
      text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
      error = "cannot serialise";
      return;
    }
    if (parser.parse(text).get(root)) error = "not valid JSON";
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
  for (auto& n : notes) n->load_note();
  return {};
}

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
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
  if (!is_plain_file_name(j["chart"].get<std::string>()))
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
LoadResult load_padded(PlayScene& scene, const simdjson::padded_string& text,
                       const std::string& file) {
  simdjson::dom::parser parser;  // dropped after the load: it is as big as the file again
  element root;
  if (auto err = parser.parse(text).get(root))
    return LoadResult::fail(file + ": not valid JSON (" + simdjson::error_message(err) + ")");
  BpmList bpm;
  if (auto err = read_bpm_list(root, bpm); !err.empty()) return LoadResult::fail(file + ": " + err);
  element lv;
  array lines_el;
  if (root.get_object().value_unsafe()["lines_list"].get(lv))
    return LoadResult::fail(file + ": lines_list: missing");
  if (lv.get_array().get(lines_el))
    return LoadResult::fail(file + ": lines_list: expected a list, found " + type_name(lv));
  if (lines_el.size() > max_lines)
    return LoadResult::fail(file + ": lines_list: more than " + std::to_string(max_lines) +
                            " lines");

  // Build beside the live chart; only a complete chart replaces it.
  BpmList old_list = Game.bpm_list;
  double old_bpm = Game.bpm;
  PlayScene* old_ps = Game.PS;
  Game.bpm_list = bpm;
  Game.bpm = bpm.front().bpm;
  Game.PS = &scene;
  std::vector<JudgeLinePtr> lines;
  std::vector<NotePtr> all_notes;
  // Lines and their channels first, side by side in memory: a frame walks all of them, and
  // with the events in between they would each sit on a page of their own.
  lines.reserve(lines_el.size());
  for (element rec : lines_el) {
    auto line = std::make_shared<JudgeLine>(static_cast<int>(lines.size()));
    std::size_t count = 0, trailing = 0;
    element v;
    object o;
    array a;
    if (!rec.get_object().get(o) && (!o["events"].get(v) || !o["layers"].get(v)) &&
        !v.get_array().get(a)) {
      for (element m : a) {
        ++count;
        trailing = m.type() == element_type::NULL_VALUE ? trailing + 1 : 0;
      }
    }
    line->make_layers(std::max<std::size_t>(4, count - trailing));
    lines.push_back(std::move(line));
  }
  std::size_t i = 0;
  for (element rec : lines_el) {
    auto& line = lines[i];
    auto err = read_line(rec, *line, line->notes);
    if (!err.empty()) {
      Game.bpm_list = std::move(old_list);
      Game.bpm = old_bpm;
      Game.PS = old_ps;
      return LoadResult::fail(file + ": " + join("lines_list[" + std::to_string(i) + "]", err));
    }
    ++i;
  }
  Game.PS = &scene;
  for (auto& line : lines)
    all_notes.insert(all_notes.end(), line->notes.begin(), line->notes.end());
  for (auto& line : lines) order_like_insertion(line->notes);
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
}  // namespace

LoadResult PlayScene::load_chart_text(std::string_view json, const std::string& file) {
  simdjson::padded_string text(json);
  return load_padded(*this, text, file);
}

LoadResult PlayScene::load_chart_file(const std::string& path) {
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text)) return LoadResult::fail("cannot read " + path);
  return load_padded(*this, text, path);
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

class Writer {
 public:
  std::string s;

  void nl(int depth) {
    static constexpr char tabs[] = "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (depth < 16)
      s.append(tabs, static_cast<std::size_t>(depth) + 1);
    else {
      s += '\n';
      s.append(static_cast<std::size_t>(depth), '\t');
    }
  }
  void key(int depth, std::string_view k) {
    nl(depth);
    s += '"';
    s.append(k.data(), k.size());
    s.append("\": ", 3);
  }
  void integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
  }
  void real(double v) {
    if (!std::isfinite(v)) v = 0.0;
    // Whole numbers are most values in charts; nlohmann writes them as digits + ".0".
    if (v == std::trunc(v) && std::abs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
      integer(static_cast<long long>(v));
      s.append(".0", 2);
      return;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, end);
  }
  void boolean(bool b) { s += b ? "true" : "false"; }
  void text(std::string_view t) {
    s += '"';
    for (std::size_t i = 0; i < t.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(t[i]);
      switch (c) {
        case '"':
          s += "\\\"";
          break;
        case '\\':
          s += "\\\\";
          break;
        case '\b':
          s += "\\b";
          break;
        case '\f':
          s += "\\f";
          break;
        case '\n':
          s += "\\n";
          break;
        case '\r':
          s += "\\r";
          break;
        case '\t':
          s += "\\t";
          break;
        default:
          if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            s += "\\u00";
            s += hex[c >> 4];
            s += hex[c & 15];
          } else if (c < 0x80) {
            s += static_cast<char>(c);
          } else {
            std::size_t n = utf8_seq(t, i);
            if (n == 0) {
              s += "\xEF\xBF\xBD";  // an invalid byte becomes U+FFFD
            } else {
              s.append(t.substr(i, n));
              i += n - 1;
            }
          }
      }
    }
    s += '"';
  }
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
  void line(int d, const JudgeLine& l) {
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
    if (!l.notes.empty()) {
      key(d + 1, "notes");
      s += '[';
      for (std::size_t i = 0; i < l.notes.size(); ++i) {
        if (i) s += ',';
        nl(d + 2);
        note(d + 2, *l.notes[i]);
      }
      nl(d + 1);
      s += "],";
    }
    key(d + 1, "order");
    integer(l.z_order);
    s += ',';
    key(d + 1, "parent");
    integer(l.father);
    s += ',';
    key(d + 1, "texture");
    text(l.line_texture);
    s += ',';
    key(d + 1, "ui_link");
    text(l.attach_ui_name);
    nl(d);
    s += '}';
  }

  static std::size_t utf8_seq(std::string_view t, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > t.size()) return 0;
    for (std::size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(t[i + j]) & 0xC0) != 0x80) return 0;
    return n;
  }
};

}  // namespace

std::string write_chart_text(const PlayScene& ps) {
  Writer w;
  // Roughly what the records take, so the text grows without copies.
  std::size_t events = 0, notes = 0;
  for (const auto& l : ps.lines_list) {
    notes += l->notes.size();
    for (const auto& layer : l->event_layers)
      for (Channel c : EventLayer::types_list) events += layer->channel(c)->list.size();
    for (Channel c : EventLayer::types_list_extended)
      events += l->extended->channel(c)->list.size();
  }
  w.s.reserve(4096 + ps.lines_list.size() * 512 + events * 340 + notes * 420);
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
  if (ps.lines_list.empty()) {
    w.s += "[]";
  } else {
    w.s += '[';
    for (std::size_t i = 0; i < ps.lines_list.size(); ++i) {
      if (i) w.s += ',';
      w.nl(2);
      w.line(2, *ps.lines_list[i]);
    }
    w.nl(1);
    w.s += ']';
  }
  w.s += ',';
  w.key(1, "version");
  w.text(Game.nvo_version);
  w.nl(0);
  w.s += '}';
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
  std::string chart = "chart.json";
  if (ps.info.is_object() && ps.info.contains("chart") && ps.info["chart"].is_string())
    chart = ps.info["chart"].get<std::string>();
  if (!is_plain_file_name(chart))
    return LoadResult::fail("data.json: chart: not a file name inside the chart folder");
  std::string err;
  if (!write_file_atomic(folder + chart, write_chart_text(ps), &err)) return LoadResult::fail(err);
  if (!write_file_atomic(folder + "data.json", dump_json(ps.info), &err))
    return LoadResult::fail(err);
  if (!write_file_atomic(folder + ".editor", dump_json(editor_file_json(ps, Game.current_time)),
                         &err))
    return LoadResult::fail(err);
  return {};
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
  return {{"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {line}}, {"version", "0.9"}};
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
