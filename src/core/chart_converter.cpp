/*
 * Converts charts between RPE's JSON and this program's own, in both directions, together with the
 * song's info text, and reads and writes the JSON itself. A chart is taken apart from the top
 * down: tempo list and groups, then each line with its layers, channels, events and notes. Values
 * are read through lenient helpers that put a default or a limit in place of bad input and note it
 * in a Scope, which passes its findings to the report when it ends. For big charts split_chart
 * hands out the lines as raw text, and LineByLine converts them singly. Its calls go constructor,
 * line() in file order, then finish().
 */
#include "core/chart_converter.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "core/easing.h"

namespace core {

namespace {

// Collects findings of one scope ("判定线3") and folds repeats into one report line.
class Scope {
 public:
  // A null report switches note() and flush() off, so converters can call them without checking.
  Scope(ConversionReport* report, std::string name) : report_(report), name_(std::move(name)) {}
  ~Scope() { flush(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // counts_ is sorted by text, so order_ keeps the order in which findings first came up. Only
  // texts that are exactly equal fold together; a value written into the text makes a separate
  // line.
  void note(const std::string& what) {
    if (!report_) return;
    auto [it, fresh] = counts_.try_emplace(what, 0);
    if (fresh) order_.push_back(what);
    ++it->second;
  }
  void flush() {
    if (!report_) return;
    for (const auto& what : order_) {
      // A finding made three times becomes one line ending in "（共3处）"; a single one gets no count.
      int n = counts_[what];
      report_->add(name_ + "：" + what + (n > 1 ? "（共" + std::to_string(n) + "处）" : ""));
    }
    // Emptied so that the destructor, which flushes again, does not report the same findings
    // twice.
    order_.clear();
    counts_.clear();
  }

 private:
  ConversionReport* report_;
  std::string name_;
  std::map<std::string, int> counts_;
  std::vector<std::string> order_;
};

// Static, because at() returns a reference to it that must stay valid after the call.
const Json& null_json() {
  static const Json n;
  return n;
}

// A value as shown in a report line. Only scalars are written out: a nested value could be deep
// enough to exhaust the stack of the recursive writer.
std::string shown(const Json& v) {
  if (v.is_number() || v.is_boolean() || v.is_null()) return v.dump();
  // Without the replace handler the writer throws on a string that is not valid UTF-8.
  if (v.is_string()) return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  return v.is_array() ? "（列表）" : "（对象）";
}

// Can be chained without checks, since a non-object and a missing key both give the shared null.
// The reference points into `obj`, so it must not outlive it. An explicit null looks the same as a
// missing key here; has() tells them apart.
const Json& at(const Json& obj, const char* key) {
  if (!obj.is_object()) return null_json();
  auto it = obj.find(key);
  return it == obj.end() ? null_json() : *it;
}

bool has(const Json& obj, const char* key) { return obj.is_object() && obj.contains(key); }

// A number from a value: numbers as they are, booleans as 0/1, else nullopt.
std::optional<double> as_number(const Json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

// Returns a finite number whatever the input, as long as the default is finite. Its size is not
// limited here; callers that write the value out pass it through bounded() or cut it to a whole
// number.
double number(const Json& obj, const char* key, double def, Scope& s) {
  const Json& v = at(obj, key);
  // A key that is present but holds null is reported as not a number rather than as missing.
  if (v.is_null() && !has(obj, key)) {
    s.note(std::string("缺少") + key + "，已用默认值");
    return def;
  }
  if (auto d = as_number(v)) return *d;
  s.note(std::string(key) + "不是数字，已用默认值");
  return def;
}

// A number kept in its own JSON form when it is one (so ints stay ints), else the default.
// Values beyond this are no chart's; clamping them keeps every product finite, so nothing is
// written as null and every converted chart loads.
constexpr double value_limit = 1e9;

// Products can overflow to infinity, and the JSON writer would turn that into null. A value past
// the limit keeps its sign: -5e12 becomes -1e9.
double bounded(double v, const char* key, Scope& s) {
  if (std::isfinite(v) && std::abs(v) <= value_limit) return v;
  s.note(std::string(key) + "的值超出范围，已限制为" + (v < 0 ? "-" : "") + "1e9");
  return v < 0 ? -value_limit : value_limit;
}

// Whole-number keys of a chart file hold 32-bit values.
long long int32_of(double v, const char* key, Scope& s) {
  constexpr long long lim = 2147483647;
  long long w = ChartConverter::whole(v);
  // The range is symmetric, so -2147483648 is moved to -2147483647 as well.
  if (w >= -lim && w <= lim) return w;
  s.note(std::string(key) + "的值超出范围，已限制为" + std::to_string(w < 0 ? -lim : lim));
  return w < 0 ? -lim : lim;
}

Json number_json(const Json& obj, const char* key, const Json& def, Scope& s) {
  const Json& v = at(obj, key);
  if (v.is_number() && as_number(v)) {
    double d = v.get<double>();
    // Only a value past the limit is replaced by a real. Others return as they were read, so 1
    // stays 1 and does not become 1.0.
    if (std::abs(d) > value_limit) return bounded(d, key, s);
    return v;
  }
  // Comes out as a whole number, and without a note, since as_number counts booleans as numbers
  // too.
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (!has(obj, key))
    s.note(std::string("缺少") + key + "，已用默认值");
  else
    s.note(std::string(key) + "不是数字，已用默认值");
  return def;
}

// A number is accepted as its JSON text, so a name given as 12 becomes "12" without a note. A
// boolean, null, list or map gives the default.
std::string text(const Json& obj, const char* key, const std::string& def, Scope& s) {
  const Json& v = at(obj, key);
  if (v.is_string()) return v.get<std::string>();
  if (!has(obj, key)) {
    s.note(std::string("缺少") + key + "，已用默认值");
    return def;
  }
  if (v.is_number()) return v.dump();
  s.note(std::string(key) + "不是文本，已用默认值");
  return def;
}

// Only numbers and booleans can be true here; a string such as "1", a list or null counts as
// false.
bool truthy(const Json& v) {
  auto d = as_number(v);
  return d && *d != 0;
}

// Stricter than truthy: 1, 1.0 and true pass, while 2 does not.
bool is_one(const Json& v) {
  auto d = as_number(v);
  return d && *d == 1;
}

// Whole-number triple as it stands (RPE -> ours keeps unreduced times), within what a chart
// file can hold: a denominator of 0 or less means whole beats, and a time beyond a million beats
// is cut to it.
Json time_ints(const Json& obj, const char* key, Scope& s) {
  const Json& t = at(obj, key);
  if (t.is_array() && t.size() >= 3) {
    std::optional<double> a = as_number(t[0]), b = as_number(t[1]), c = as_number(t[2]);
    if (a && b && c) {
      constexpr double beat_limit = 1e6;
      long long w = ChartConverter::whole(*a), n = ChartConverter::whole(*b),
                d = ChartConverter::whole(*c);
      // Also keeps the division below from meeting 0: [2, 1, 0] becomes [2, 0, 1] and is noted.
      if (d <= 0) {
        s.note(std::string("时间") + key + "的分母为" + std::to_string(d) + "，已按整拍处理");
        n = 0;
        d = 1;
      }
      constexpr long long i32 = 2147483647;
      double beats = static_cast<double>(w) + static_cast<double>(n) / static_cast<double>(d);
      if (std::abs(beats) > beat_limit || std::abs(n) > i32 || d > i32 || std::abs(w) > i32) {
        s.note(std::string("时间") + key + "超出范围，已限制为" + (beats < 0 ? "-" : "") +
               "1000000拍");
        return Json::array({beats < 0 ? -1000000 : 1000000, 0, 1});
      }
      // Stored unreduced, so [1, 6, 4] stays [1, 6, 4]. Elements past the third are dropped.
      return Json::array({w, n, d});
    }
  }
  s.note(std::string(has(obj, key) ? "时间" : "缺少时间") + key + "无效，已用[0, 0, 1]");
  return Json::array({0, 0, 1});
}

// Takes the four values all together or not at all: one that is no number ends the loop with r too
// short, and the zeros are used.
Json points(const Json& v, Scope& s) {
  if (v.is_array() && v.size() == 4) {
    Json r = Json::array();
    for (const auto& p : v) {
      auto d = as_number(p);
      if (!d) break;
      r.push_back(*d);
    }
    if (r.size() == 4) return r;
  }
  s.note("贝塞尔控制点无效，已用[0.0, 0.0, 0.0, 0.0]");
  return Json::array({0.0, 0.0, 0.0, 0.0});
}

Json zero_points() { return Json::array({0.0, 0.0, 0.0, 0.0}); }

// Channel tables. The first five are layer channels, the last four extended ones.
struct Channel {
  // The key of the channel in our charts and in RPE's. `own` is also handed to the value
  // converters as the type, so these spellings must match the strings compared there.
  const char* own;
  const char* rpe;
};
constexpr Channel layer_channels[] = {{"alpha", "alphaEvents"},
                                      {"position_x", "moveXEvents"},
                                      {"position_y", "moveYEvents"},
                                      {"rotate", "rotateEvents"},
                                      {"speed", "speedEvents"}};
constexpr Channel extended_channels[] = {{"scale_x", "scaleXEvents"},
                                         {"scale_y", "scaleYEvents"},
                                         {"text", "textEvents"},
                                         {"color", "colorEvents"}};

// Components past the third are dropped. Each is cut to a whole number and limited, so 300 becomes
// 255 and -5 becomes 0.
Json color_value(const Json& v, Scope& s) {
  if (v.is_array() && v.size() >= 3) {
    Json r = Json::array();
    for (int i = 0; i < 3; ++i) {
      auto d = as_number(v[i]);
      if (!d) break;
      r.push_back(std::clamp<long long>(ChartConverter::whole(*d), 0, 255));
    }
    if (r.size() == 3) return r;
  }
  s.note("颜色值无效，已用白色");
  return Json::array({255, 255, 255});
}

// Colour and text leave before any arithmetic. Rotation and speed use the same unit on both sides
// and keep their JSON form, while alpha goes from 0..255 to 0..1, so 51 becomes 0.2.
Json value_rpe_to_nvo(const Json& e, const char* key, std::string_view type, Scope& s) {
  if (type == "color") return color_value(at(e, key), s);
  if (type == "text") {
    const Json& v = at(e, key);
    if (v.is_string()) return v;
    s.note("文字事件的值不是文本，已用空文本");
    return "";
  }
  if (type == "rotate" || type == "speed") return number_json(e, key, 0.0, s);
  double v = number(e, key, 0, s);
  if (type == "alpha") return bounded(v / 255.0, key, s);
  // Gives a plain whole 0 instead of a real such as 0.0 or -0.0.
  if (v == 0) return 0;
  // In the order the mapping is defined (1920 * v / 1350), so values match to the last bit.
  if (type == "position_x")
    return bounded(ChartConverter::nvo_width * v / ChartConverter::rpe_width, key, s);
  return bounded(ChartConverter::nvo_height * v / ChartConverter::rpe_height, key, s);
}

// Alpha and colour components are whole in RPE. A tiny nudge keeps values like 0.6 * 255
// (152.99999999999997) from dropping a step when cut toward zero.
long long whole_nudged(double v) { return ChartConverter::whole(v + (v >= 0 ? 1e-7 : -1e-7)); }

// The counterpart of value_rpe_to_nvo, with the factors turned round. Its numbers come out as
// reals except for alpha and zero, which are whole.
Json value_nvo_to_rpe(const Json& e, const char* key, std::string_view type, Scope& s) {
  if (type == "color") return color_value(at(e, key), s);
  if (type == "text") {
    const Json& v = at(e, key);
    if (v.is_string()) return v;
    s.note("文字事件的值不是文本，已用空文本");
    return "";
  }
  double v = number(e, key, 0, s);
  if (type == "alpha") {
    double a = bounded(v * 255, key, s);
    // An alpha of 0.5 gives 127.5, written as 127 with a note. One of 0.6 gives
    // 152.99999999999997, which the nudge takes to 153; the difference is below 1e-6, so nothing
    // is noted.
    if (std::abs(a - static_cast<double>(whole_nudged(a))) > 1e-6)
      s.note("alpha在RPE中是0到255的整数，已取整");
    return whole_nudged(a);
  }
  if (type == "rotate" || type == "speed") return bounded(v, key, s);
  if (v == 0) return 0;
  if (type == "position_x")
    return bounded(ChartConverter::rpe_width * v / ChartConverter::nvo_width, key, s);
  return bounded(ChartConverter::rpe_height * v / ChartConverter::nvo_height, key, s);
}

Json event_rpe_to_nvo(const Json& e, std::string_view type, Scope& s) {
  // Starts out as mode 0 with easing 1, the linear one. An RPE event without easingType skips the
  // block below and keeps it.
  Json r = {{"easing_mode", 0}, {"easing_value", 1}, {"link_group", 0}};
  r["start_time"] = time_ints(e, "startTime", s);
  r["end_time"] = time_ints(e, "endTime", s);
  r["start_value"] = value_rpe_to_nvo(e, "start", type, s);
  r["end_value"] = value_rpe_to_nvo(e, "end", type, s);
  r["link_group"] = int32_of(number(e, "linkgroup", 0, s), "linkgroup", s);
  if (has(e, "easingType")) {
    // A set bezier flag outranks the easing number. The control points then take the number's
    // place in easing_value, and easing_mode 1 tells readers which of the two it holds.
    if (truthy(at(e, "bezier"))) {
      r["easing_mode"] = 1;
      r["easing_value"] = points(at(e, "bezierPoints"), s);
      s.note("贝塞尔缓动的事件在本程序中按缓动编号（线性）播放");
    } else {
      auto legacy = as_number(at(e, "easingType"));
      // An easingType that is no number gives 0, the same mark as a number without a counterpart,
      // so the note below covers both.
      int ease = legacy ? legacy_to_ease(static_cast<int>(ChartConverter::whole(*legacy))) : 0;
      r["easing_value"] = ease;
      if (ease == 0) s.note("缓动类型" + shown(at(e, "easingType")) + "无对应缓动，记为0");
    }
    // Values other than 0 and 1 mean that only a part of the curve is played. That is only
    // reported; the event itself still converts.
    auto left = as_number(at(e, "easingLeft")), right = as_number(at(e, "easingRight"));
    if ((left && *left != 0) || (right && *right != 1))
      s.note("事件的部分缓动（easingLeft/easingRight）未转换，按完整缓动播放");
  }
  return r;
}

// Serves both directions: an imported note starts as a copy of it, and an exported one takes its
// missing values from here.
const Json& note_template() {
  static const Json t = {{"start_time", {53, 7, 32}},
                         {"end_time", {53, 7, 32}},
                         {"type", 4},
                         {"above", true},
                         {"alpha", 1.0},
                         {"fake", false},
                         {"position_x", 0.0},
                         {"size", 1.0},
                         {"speed", 1.0},
                         {"visible_time", 999999.0},
                         {"offset_y", 0.0}};
  return t;
}

Json note_rpe_to_nvo(const Json& n, Scope& s) {
  Json r = note_template();
  r["start_time"] = time_ints(n, "startTime", s);
  r["end_time"] = time_ints(n, "endTime", s);
  const Json& above = at(n, "above");
  // Only 1 puts the note above. 0 goes below without a word, while another value such as 2 also
  // goes below but is noted.
  r["above"] = is_one(above);
  if (has(n, "above") && !is_one(above)) {
    auto d = as_number(above);
    if (!d || *d != 0) s.note("按键的above值为" + shown(above) + "，按下方处理");
  } else if (!has(n, "above")) {
    s.note("缺少above，已按下方处理");
  }
  // If the key is missing, the template's 1.0 stays, which is what 255 / 255 would give.
  if (has(n, "alpha"))
    r["alpha"] = bounded(number(n, "alpha", 255, s) / 255.0, "alpha", s);
  else
    s.note("按键缺少alpha，已按255（不透明）处理");
  r["fake"] = is_one(at(n, "isFake"));
  if (has(n, "isFake") && !is_one(at(n, "isFake"))) {
    auto d = as_number(at(n, "isFake"));
    if (!d || *d != 0) s.note("按键的isFake值为" + shown(at(n, "isFake")) + "，按真按键处理");
  }
  double x = number(n, "positionX", 0, s);
  {
    // Our files keep a note's x to a thousandth; say so when that cuts digits off.
    double own = ChartConverter::nvo_width * x / ChartConverter::rpe_width * 1000;
    if (std::isfinite(own) && std::abs(own - std::round(own)) > 1e-6)
      s.note("按键的positionX在本程序中保留到千分之一（本程序的单位），来回转换后略有误差");
  }
  r["position_x"] = x == 0 ? Json(0)
                           : Json(bounded(ChartConverter::nvo_width * x / ChartConverter::rpe_width,
                                          "positionX", s));
  r["size"] = number_json(n, "size", 1.0, s);
  r["speed"] = number_json(n, "speed", 1.0, s);
  long long type = ChartConverter::whole(number(n, "type", 4, s));
  // The type is cut to a whole number first, so 2.9 counts as 2; what then lies outside 1 to 4 is
  // turned into 1.
  if (type < 1 || type > 4) {
    s.note("按键类型" + std::to_string(type) + "本程序没有，已按Tap处理");
    type = 1;
  }
  r["type"] = type;
  r["offset_y"] = number_json(n, "yOffset", 0.0, s);
  r["visible_time"] = number_json(n, "visibleTime", 999999.0, s);
  return r;
}

// Leaves out channels without a usable event, so an empty result tells the caller that the whole
// layer holds nothing.
Json channels_rpe_to_nvo(const Json& layer, const Channel* begin, const Channel* end, Scope& s) {
  Json map = Json::object();
  for (const Channel* c = begin; c != end; ++c) {
    const Json& list = at(layer, c->rpe);
    if (!list.is_array() || list.empty()) continue;
    Json events = Json::array();
    for (const auto& e : list) {
      if (!e.is_object()) {
        s.note(std::string(c->rpe) + "中有不是事件的条目，已跳过");
        continue;
      }
      events.push_back(event_rpe_to_nvo(e, c->own, s));
    }
    if (!events.empty()) map[c->own] = std::move(events);
  }
  return map;
}

// The loader reads this many ordinary layers.
constexpr size_t max_layers = 4;

// Line keys RPE plays and we have no place for; only values other than RPE's defaults matter.
void report_rpe_line_extras(const Json& l, Scope& s) {
  static const std::pair<const char*, double> controls[] = {{"alphaControl", 1.0},
                                                            {"posControl", 1.0},
                                                            {"sizeControl", 1.0},
                                                            {"skewControl", 0.0},
                                                            {"yControl", 1.0}};
  for (const auto& [key, def] : controls) {
    const Json& list = at(l, key);
    if (!list.is_array()) continue;
    std::string field(key, std::strlen(key) - 7);  // "alphaControl" -> "alpha"
    bool plain = true;
    for (const auto& p : list) {
      auto v = as_number(at(p, field.c_str()));
      // One point that differs, or that lacks the field, makes the whole list count as changed;
      // later points cannot set it back.
      plain = plain && v && *v == def;
    }
    if (!plain) s.note(std::string(key) + "不是默认值，本程序不支持，已忽略");
  }
  const Json& anchor = at(l, "anchor");
  if (!anchor.is_null()) {
    // Comparing an empty optional with 0.5 gives false, so a component that is no number counts as
    // off centre.
    bool centre = anchor.is_array() && anchor.size() == 2 && as_number(anchor[0]) == 0.5 &&
                  as_number(anchor[1]) == 0.5;
    if (!centre) s.note("anchor不是[0.5, 0.5]，本程序按中心处理");
  }
  if (truthy(at(l, "isGif"))) s.note("isGif：动图纹理本程序按静态图片显示");
}

// Builds a complete line whatever `l` holds: on a value that is no object the helpers find nothing
// and give defaults. `groups` is the chart's list of names, which RPE lines refer to by index.
Json line_rpe_to_nvo(const Json& l, const std::vector<std::string>& groups, Scope& s) {
  Json r;
  r["name"] = text(l, "Name", "Untitled", s);
  r["texture"] = text(l, "Texture", "line.png", s);
  Json factor = number_json(l, "bpmfactor", 1.0, s);
  r["bpm_factor"] = factor;
  // get<double> cannot fail here, because number_json returns a number when its default is one.
  if (factor.get<double>() != 1)
    s.note("bpmfactor为" + factor.dump() + "，本程序不使用，已按1处理");
  r["parent"] = int32_of(number(l, "father", -1, s), "father", s);
  r["order"] = int32_of(number(l, "zOrder", 0, s), "zOrder", s);
  r["cover"] = is_one(at(l, "isCover"));
  if (!has(l, "isCover")) s.note("缺少isCover，已用默认值");
  r["ui_link"] = "";
  r["group"] = "Default";

  Json layers = Json::array();
  const Json& rpe_layers = at(l, "eventLayers");
  if (rpe_layers.is_array()) {
    // Nulls at the end are dropped silently, those in between are reported by index. [A, null, B,
    // null] shrinks to three entries, notes index 1, and leaves the layers A and B.
    size_t n = rpe_layers.size();
    while (n > 0 && rpe_layers[n - 1].is_null()) --n;
    std::string gaps;
    for (size_t i = 0; i < n; ++i) {
      const Json& layer = rpe_layers[i];
      if (!layer.is_object()) {
        if (layer.is_null())
          gaps += (gaps.empty() ? "" : "、") + std::to_string(i);
        else
          s.note("eventLayers中有不是事件层的条目，已跳过");
        continue;
      }
      Json map =
          channels_rpe_to_nvo(layer, std::begin(layer_channels), std::end(layer_channels), s);
      // An empty layer adds nothing to the sum and must not use up one of the limited places.
      if (map.empty()) continue;
      // Layers add up, so moving one up changes nothing; past four there is no slot for it.
      if (layers.size() == max_layers) {
        size_t events = 0;
        for (const auto& [k, list] : map.items()) events += list.size();
        s.note("事件层" + std::to_string(i) + "超出本程序的" + std::to_string(max_layers) +
               "层，已丢弃（" + std::to_string(events) + "个事件）");
        continue;
      }
      layers.push_back(std::move(map));
    }
    if (!gaps.empty()) s.note("eventLayers中第" + gaps + "项为null，其后的事件层已前移");
  }
  if (layers.empty()) {
    // RPE shows a line without events at alpha 0 and moves nothing; our loader would give it
    // the template layer (visible, speed 10), so spell out RPE's zeros.
    Json layer = Json::object();
    // The same names as in layer_channels; a channel added there needs its zero event here too.
    for (const char* k : {"alpha", "position_x", "position_y", "rotate", "speed"})
      layer[k] = Json::array({{{"easing_mode", 0},
                               {"easing_value", 1},
                               {"link_group", 0},
                               {"start_time", {0, 0, 1}},
                               {"end_time", {1, 0, 1}},
                               {"start_value", 0},
                               {"end_value", 0}}});
    layers.push_back(std::move(layer));
    s.note("判定线没有事件，已写为全为0的事件层（与RPE中一样不可见、不移动）");
  }
  report_rpe_line_extras(l, s);
  const Json& ext = at(l, "extended");
  if (ext.is_object()) {
    Json map =
        channels_rpe_to_nvo(ext, std::begin(extended_channels), std::end(extended_channels), s);
    if (!map.empty()) r["extended_events"] = std::move(map);
    for (const auto& [key, value] : ext.items()) {
      if (key == "inclineEvents") {
        size_t tilted = 0;
        if (value.is_array())
          for (const auto& e : value) {
            auto a = as_number(at(e, "start")), b = as_number(at(e, "end"));
            // Each test adds 1 when either end is non-zero, so only events that really tilt the
            // line are counted and a list of zeros goes unreported.
            tilted += (a && *a != 0) || (b && *b != 0);
          }
        if (tilted)
          s.note("inclineEvents（倾斜）本程序不支持，已丢弃（" + std::to_string(tilted) +
                 "个不为0的事件）");
        continue;
      }
      if (!value.is_array() || value.empty()) continue;
      bool known = false;
      // Channels in the table were converted just above. What remains is a non-empty list under
      // another key, which is reported by name.
      for (const auto& c : extended_channels) known = known || key == c.rpe;
      if (!known) s.note("extended中的" + key + "本程序不支持，未转换");
    }
  }
  Json notes = Json::array();
  const Json& rpe_notes = at(l, "notes");
  if (rpe_notes.is_array()) {
    for (const auto& n : rpe_notes) {
      if (n.is_object())
        notes.push_back(note_rpe_to_nvo(n, s));
      else
        s.note("notes中有不是按键的条目，已跳过");
    }
  }
  auto g = as_number(at(l, "Group"));
  if (!has(l, "Group")) s.note("缺少Group，已用Default");
  // The range is tested on the double before the cast, since casting a negative or huge value to
  // size_t is undefined. With two groups, 0 and 1 are valid and 2 falls back to "Default".
  if (g && *g >= 0 && *g < static_cast<double>(groups.size()))
    r["group"] = groups[static_cast<size_t>(*g)];
  else if (has(l, "Group"))
    s.note("Group值" + shown(at(l, "Group")) + "不是有效的分组，已用Default");
  const Json& ui = at(l, "attachUI");
  if (ui.is_string()) {
    static const char* known[] = {"pause", "combonumber", "combo", "bar", "score", "level", "name"};
    // Stored even when it is not in the list of known names; the check only adds a note.
    r["ui_link"] = ui;
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return ui == k; }))
      s.note("attachUI值" + ui.get<std::string>() + "本程序不认识，不会绑定界面元素");
  }
  if (!layers.empty()) r["events"] = std::move(layers);
  // Written only when there is something to store, so a line without notes has no "notes" key.
  if (!notes.empty()) r["notes"] = std::move(notes);
  return r;
}

// --- ours -> RPE ---

const Json& own_layers(const Json& l) {
  // A chart made from the new-chart template keeps its layers under "layers" until saved.
  const Json& ev = at(l, "events");
  // "events" wins when both keys hold a list. If neither exists the result is the shared null,
  // which the caller tests for.
  if (ev.is_array()) return ev;
  return at(l, "layers");
}

// Reads two shapes of event. One with "bezier_points" carries RPE's easing numbers already, and
// any other uses easing_mode and easing_value, whose numbers have to be translated.
Json event_nvo_to_rpe(const Json& e, std::string_view type, Scope& s) {
  Json r;
  // Unlike the import, the export reduces times to lowest terms and carries whole beats out of the
  // fraction.
  r["startTime"] = ChartConverter::reduced_time(at(e, "start_time"));
  r["endTime"] = ChartConverter::reduced_time(at(e, "end_time"));
  r["start"] = value_nvo_to_rpe(e, "start_value", type, s);
  r["end"] = value_nvo_to_rpe(e, "end_value", type, s);
  r["linkgroup"] = ChartConverter::whole(number(e, "link_group", 0, s));
  int legacy = 1;
  bool bezier = false;
  Json bez_points = zero_points();
  if (has(e, "bezier_points")) {
    bezier = truthy(at(e, "use_bezier"));
    bez_points = points(at(e, "bezier_points"), s);
    legacy = static_cast<int>(ChartConverter::whole(number(e, "easing_type", 1, s)));
    // With a curve in use the number does not matter, because easingType is written as 1 then; so
    // only events without one are checked against 1 to 29.
    if (!bezier && (legacy < 1 || legacy > 29)) {
      s.note("旧缓动编号" + std::to_string(legacy) + "RPE没有，已写为线性");
      legacy = 1;
    }
  } else {
    long long mode = ChartConverter::whole(number(e, "easing_mode", 0, s));
    if (mode == 1) {
      bezier = true;
      bez_points = points(at(e, "easing_value"), s);
    } else if (mode == 2) {
      s.note("自定义函数缓动RPE不支持，已写为线性");
    } else {
      int ease = static_cast<int>(ChartConverter::whole(number(e, "easing_value", 1, s)));
      legacy = ease_to_legacy(ease);
      // A translated number of 1 is right only for easing 1. For any other it means there was no
      // counterpart, so the event becomes linear and the note names the easing.
      if (legacy == 1 && ease != 1) {
        // Easing numbers start at 1 and the list at index 0. The range test keeps the index within
        // the list's first 31 names.
        std::string name = ease >= 1 && ease <= 31 ? std::string(ease_list[ease - 1])
                                                   : "编号" + std::to_string(ease);
        s.note("缓动" + name + "RPE没有，已写为线性");
      }
    }
  }
  if (type == "speed") {
    // RPE's speed events carry no easing: they are linear ramps.
    if (bezier || legacy != 1) s.note("速度事件的缓动RPE不支持，已写为线性");
    // Leaves before the easing keys are set, so a speed event has just its times, values and link
    // group.
    return r;
  }
  if (bezier) s.note("贝塞尔缓动的事件：模拟器按曲线播放，本程序按缓动编号播放");
  r["bezier"] = bezier ? 1 : 0;
  r["bezierPoints"] = bezier ? bez_points : zero_points();
  r["easingLeft"] = 0.0;
  r["easingRight"] = 1.0;
  r["easingType"] = bezier ? 1 : legacy;
  return r;
}

Json note_nvo_to_rpe(const Json& n, Scope& s) {
  const Json& t = note_template();
  // Indexing a const JSON object with a missing key is undefined in nlohmann, so a key passed here
  // must exist in the template.
  auto num = [&](const char* key) { return number(n, key, t[key].get<double>(), s); };
  Json r;
  r["startTime"] =
      ChartConverter::reduced_time(has(n, "start_time") ? n["start_time"] : t["start_time"]);
  r["endTime"] = ChartConverter::reduced_time(has(n, "end_time") ? n["end_time"] : t["end_time"]);
  r["above"] = truthy(has(n, "above") ? n["above"] : t["above"]) ? 1 : 0;
  double alpha = bounded(num("alpha") * 255, "alpha", s);
  if (std::abs(alpha - static_cast<double>(whole_nudged(alpha))) > 1e-6)
    s.note("按键的alpha在RPE中是0到255的整数，已取整");
  r["alpha"] = whole_nudged(alpha);
  r["isFake"] = truthy(at(n, "fake")) ? 1 : 0;
  double x = num("position_x");
  // A zero is written as 0.0, which also turns a -0.0 into plain zero.
  r["positionX"] = x == 0 ? Json(0.0)
                          : Json(bounded(ChartConverter::rpe_width * x / ChartConverter::nvo_width,
                                         "position_x", s));
  r["size"] = bounded(num("size"), "size", s);
  r["speed"] = bounded(num("speed"), "speed", s);
  r["type"] = ChartConverter::whole(num("type"));
  r["visibleTime"] = bounded(num("visible_time"), "visible_time", s);
  r["yOffset"] = bounded(num("offset_y"), "offset_y", s);
  return r;
}

// The reverse of channels_rpe_to_nvo over the same tables. Entries that are no objects are left
// out without a note.
Json channels_nvo_to_rpe(const Json& layer, const Channel* begin, const Channel* end, Scope& s) {
  Json map = Json::object();
  for (const Channel* c = begin; c != end; ++c) {
    const Json& list = at(layer, c->own);
    if (!list.is_array() || list.empty()) continue;
    Json events = Json::array();
    for (const auto& e : list)
      if (e.is_object()) events.push_back(event_nvo_to_rpe(e, c->own, s));
    if (!events.empty()) map[c->rpe] = std::move(events);
  }
  return map;
}

// Two points with the same value at both ends of a very long x range make a constant curve, so the
// control changes nothing along the way.
Json control(const char* key, double value) {
  return Json::array(
      {{{key, value}, {"easing", 1}, {"x", 0.0}}, {{key, value}, {"easing", 1}, {"x", 9999999.0}}});
}

// The start in beats, used only to sort notes: [1, 1, 2] gives 1.5. A missing or unusable part
// counts as 0.
double time_value(const Json& t) {
  if (!t.is_array() || t.size() < 3) return 0;
  double w = as_number(t[0]).value_or(0), n = as_number(t[1]).value_or(0),
         d = as_number(t[2]).value_or(0);
  return d > 0 ? w + n / d : w;
}

Json line_nvo_to_rpe(const Json& l, const std::vector<std::string>& groups, Scope& s) {
  Json r;
  r["Name"] = text(l, "name", "Untitled", s);
  r["Texture"] = text(l, "texture", "line.png", s);
  r["bpmfactor"] = 1.0;
  r["father"] = ChartConverter::whole(number(l, "parent", -1, s));
  r["zOrder"] = ChartConverter::whole(number(l, "order", 0, s));
  r["isCover"] = truthy(at(l, "cover")) ? 1 : 0;
  // This lower-case key is fixed at 0; the line's real group index goes into "Group" further down.
  r["group"] = 0;
  r["alphaControl"] = control("alpha", 1.0);
  r["posControl"] = control("pos", 1.0);
  r["sizeControl"] = control("size", 1.0);
  r["skewControl"] = control("skew", 0.0);
  r["yControl"] = control("y", 1.0);

  Json layers = Json::array();
  const Json& own = own_layers(l);
  if (own.is_array()) {
    for (const auto& layer : own) {
      if (!layer.is_object()) continue;
      Json map =
          channels_nvo_to_rpe(layer, std::begin(layer_channels), std::end(layer_channels), s);
      if (!map.empty()) layers.push_back(std::move(map));
    }
  }
  if (!layers.empty()) r["eventLayers"] = std::move(layers);

  const Json& ext = at(l, "extended_events");
  if (ext.is_object()) {
    Json map =
        channels_nvo_to_rpe(ext, std::begin(extended_channels), std::end(extended_channels), s);
    // Added whenever the line has an extended_events map, even one whose channels all came out
    // empty. Its single event holds 0 from beat 0 to beat 1.
    map["inclineEvents"] = Json::array({{{"bezier", 0},
                                         {"bezierPoints", zero_points()},
                                         {"easingLeft", 0.0},
                                         {"easingRight", 1.0},
                                         {"easingType", 40},
                                         {"start", 0.0},
                                         {"end", 0.0},
                                         {"startTime", {0, 0, 1}},
                                         {"endTime", {1, 0, 1}},
                                         {"linkgroup", 0}}});
    r["extended"] = std::move(map);
  }

  // RPE keeps non-hold notes first and holds after them, each by start time; numOfNotes is
  // where the holds begin. Simulators rely on that order.
  const Json& notes = at(l, "notes");
  if (notes.is_array() && !notes.empty()) {
    std::vector<std::pair<double, Json>> taps, holds;
    for (const auto& n : notes) {
      if (!n.is_object()) continue;
      Json rn = note_nvo_to_rpe(n, s);
      // Read before the note is moved into its list; afterwards rn would be empty.
      double t = time_value(rn["startTime"]);
      (rn["type"] == 2 ? holds : taps).emplace_back(t, std::move(rn));
    }
    auto by_time = [](const auto& a, const auto& b) { return a.first < b.first; };
    // A stable sort keeps notes that start together in the order they had in our file.
    std::stable_sort(taps.begin(), taps.end(), by_time);
    std::stable_sort(holds.begin(), holds.end(), by_time);
    // With three other notes and two holds this is 3, and the holds stand at index 3 and 4 of the
    // joined list.
    r["numOfNotes"] = taps.size();
    Json list = Json::array();
    for (auto& [t, n] : taps) list.push_back(std::move(n));
    for (auto& [t, n] : holds) list.push_back(std::move(n));
    if (!list.empty()) r["notes"] = std::move(list);
  } else {
    r["numOfNotes"] = 0;
  }

  std::string group = text(l, "group", "Default", s);
  auto it = std::find(groups.begin(), groups.end(), group);
  // The position in the list that chart_nvo_to_rpe also writes as judgeLineGroup, so both must use
  // the same `groups`. A name not in it goes to group 0.
  r["Group"] = it == groups.end() ? 0 : static_cast<int>(it - groups.begin());
  const Json& ui = at(l, "ui_link");
  // An empty link means no interface element, and the key is then left out altogether.
  if (ui.is_string() && !ui.get<std::string>().empty()) r["attachUI"] = ui;
  return r;
}

// The first pair with the key wins. A missing key gives the same "Unknow" that the other
// converters here use for a missing text.
std::string info_value(const InfoList& info, const std::string& key) {
  for (const auto& [k, v] : info)
    if (k == key) return v;
  return "Unknow";
}

}  // namespace

std::string ConversionReport::text() const {
  std::string out;
  for (const auto& l : lines_) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and infinity give 0. The limit lies
// below 2^53, where doubles still hold whole numbers exactly, and keeps the cast within range.
long long ChartConverter::whole(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double lim = 9.0e15;
  return static_cast<long long>(std::trunc(std::clamp(v, -lim, lim)));
}

// Brings a time into one standard form: [1, 7, 4] becomes [2, 3, 4] and [0, -2, 8] becomes [-1, 3,
// 4]. Anything that is not a list of at least three gives [0, 0, 1].
Json ChartConverter::reduced_time(const Json& t) {
  long long w = 0, n = 0, d = 1;
  if (t.is_array() && t.size() >= 3) {
    w = whole(as_number(t[0]).value_or(0));
    n = whole(as_number(t[1]).value_or(0));
    d = whole(as_number(t[2]).value_or(0));
  }
  if (d <= 0) {  // a denominator of 0 or less counts as no fraction
    n = 0;
    d = 1;
  }
  // Carry whole beats out of the fraction and keep 0 <= n < d; the limits keep it overflow-free.
  constexpr long long lim = 1LL << 40;
  w = std::clamp(w, -lim, lim);
  n = std::clamp(n, -lim, lim);
  d = std::min(d, lim);
  w += n / d;
  n %= d;
  // In C++ the remainder takes the sign of n, so a negative one borrows a beat: -1 over 4 becomes
  // 3 over 4 with w one lower.
  if (n < 0) {
    n += d;
    --w;
  }
  long long g = std::gcd(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
  if (n == 0) d = 1;
  return Json::array({w, n, d});
}

namespace {

// Copies the tree out of the parser's memory, strings included, so the result outlives it. It
// calls itself once per level, and simdjson's own depth limit has already refused documents nested
// too deeply.
Json from_simd(simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::ARRAY: {
      Json a = Json::array();
      // Works on the list inside the JSON value directly, so it can be reserved to its final size
      // once.
      auto& list = a.get_ref<Json::array_t&>();
      simdjson::dom::array arr;
      if (e.get_array().get(arr) != simdjson::SUCCESS) return a;
      list.reserve(arr.size());
      for (simdjson::dom::element x : arr) list.push_back(from_simd(x));
      return a;
    }
    case T::OBJECT: {
      Json o = Json::object();
      auto& map = o.get_ref<Json::object_t&>();
      simdjson::dom::object obj;
      if (e.get_object().get(obj) != simdjson::SUCCESS) return o;
      for (auto field : obj)
        // Files usually list keys sorted, so the end is the right hint; a repeated key: the last
        // wins.
        map.insert_or_assign(map.end(), std::string(field.key), from_simd(field.value));
      return o;
    }
    case T::INT64:
      // The switch has already established the type, so the unchecked getters here and below
      // cannot meet another one.
      return Json(e.get_int64().value_unsafe());
    case T::UINT64:
      return Json(e.get_uint64().value_unsafe());
    case T::DOUBLE:
      return Json(e.get_double().value_unsafe());
    case T::STRING:
      return Json(std::string(e.get_string().value_unsafe()));
    case T::BOOL:
      return Json(e.get_bool().value_unsafe());
    case T::NULL_VALUE:
      break;
  }
  return Json();
}

}  // namespace

std::optional<Json> ChartConverter::parse(std::string_view text, std::string* error) {
  // Only the view is moved on; the caller's text stays unchanged. Both parsers below then start at
  // the JSON itself.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // simdjson reads big charts several times faster than nlohmann; what it refuses (huge
  // integers, very deep nesting) goes to nlohmann, which decides.
  {
    // Kept per thread so its buffers are reused from chart to chart. A parsed document lives in
    // the parser and is overwritten by the next parse, which is why from_simd copies it before
    // returning.
    static thread_local simdjson::dom::parser parser;
    // simdjson reads in blocks past the end of the text, so it gets a copy with room behind it.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) == simdjson::SUCCESS) return from_simd(root);
  }
  // The last argument turns exceptions off; a syntax error then shows as a discarded value, tested
  // below.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    if (error) *error = "不是有效的JSON";
    return std::nullopt;
  }
  return doc;
}

namespace {
// The text of one value: whole for a list or map, the token for the rest.
bool raw_text(simdjson::ondemand::value& v, std::string_view& out) {
  using simdjson::ondemand::json_type;
  json_type t;
  // simdjson's error codes convert to true on failure, so in this function and in split_chart a
  // true result from get() means stop.
  if (v.type().get(t)) return false;
  if (t == json_type::array) {
    simdjson::ondemand::array a;
    return !v.get_array().get(a) && !a.raw_json().get(out);
  }
  if (t == json_type::object) {
    simdjson::ondemand::object o;
    return !v.get_object().get(o) && !o.raw_json().get(out);
  }
  // The token may carry blanks after the value, which do no harm when it is parsed again.
  out = v.raw_json_token();
  return true;
}
}  // namespace

// Fills `head` with every top-level key, with an empty list in place of the lines, and `lines`
// with the raw text of each line. The views point into `text`, so its memory must stay in place
// while they are used. `readable` counts the bytes that may be read from the start of `text` and
// must include simdjson's padding. Both outputs are written only on success, so after false the
// caller can still parse the whole text.
bool ChartConverter::split_chart(std::string_view text, std::size_t readable, Json& head,
                                 std::vector<std::string_view>& lines) {
  std::size_t skip = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  simdjson::ondemand::object root;
  if (parser.iterate(text.data() + skip, text.size() - skip, readable - skip).get(doc) ||
      doc.get_object().get(root))
    return false;
  Json out = Json::object();
  std::vector<std::string_view> found;
  bool have_lines = false;
  for (auto field : root) {
    std::string_view key;
    simdjson::ondemand::value v;
    if (field.unescaped_key().get(key) || field.value().get(v)) return false;
    std::string k(key);
    // In parse() the last of two equal keys wins. The fields are taken one by one here, so a
    // repeated key is left to that function.
    if (out.contains(k)) return false;
    if (k == "judgeLineList") {
      simdjson::ondemand::array a;
      if (v.get_array().get(a)) return false;
      for (auto item : a) {
        simdjson::ondemand::value x;
        std::string_view t;
        if (item.get(x) || !raw_text(x, t)) return false;
        found.push_back(t);
      }
      have_lines = true;
      // The empty list keeps the key present, so rpe_chart_problem accepts the head just as it
      // would the whole chart.
      out[k] = Json::array();
      continue;
    }
    std::string_view t;
    if (!raw_text(v, t)) return false;
    auto j = parse(t, nullptr);
    if (!j) return false;
    out[k] = std::move(*j);
  }
  const char* trailing = nullptr;  // anything after the map: the whole-tree road refuses it
  // After a complete map the position lies past the end and current_location gives an error. If it
  // succeeds, more text follows the map and the split is refused.
  if (!have_lines || !doc.current_location().get(trailing)) return false;
  head = std::move(out);
  lines = std::move(found);
  return true;
}

// Indents with one tab per level. Bytes that are not valid UTF-8 are replaced, where the default
// would throw.
std::string ChartConverter::dump(const Json& doc) {
  return doc.dump(1, '\t', false, Json::error_handler_t::replace);
}

// An empty string means the chart can be converted. The tests run from the general to the
// particular, and the first that fails supplies the message, so at most one reason is given.
std::string ChartConverter::rpe_chart_problem(const Json& doc) {
  if (!doc.is_object()) return "不是RPE谱面（顶层不是对象）";
  if (doc.contains("formatVersion")) return "这是另一种谱面格式，不是RPE谱面";
  if (!at(doc, "judgeLineList").is_array()) return "不是RPE谱面（缺少judgeLineList）";
  if (!doc.contains("BPMList") && !doc.contains("META")) return "不是RPE谱面（缺少BPMList和META）";
  return "";
}

// Reads what the lines depend on or what stands outside them: the tempo list and the group names.
// Because `data` is used only for these two keys, the head from split_chart is enough.
ChartConverter::LineByLine::LineByLine(const Json& data, ConversionReport* report)
    : report_(report) {
  bpm_list = Json::array();
  {
    Scope s(report, "BPM列表");
    const Json& list = at(data, "BPMList");
    if (list.is_array()) {
      for (const auto& b : list) {
        if (!b.is_object()) continue;
        Json tempo = number_json(b, "bpm", 120.0, s);
        // Our reader takes no tempo at or below 0, and a vanishing one makes beats endless.
        if (!(tempo.get<double>() >= 1e-3)) {
          s.note("BPM为" + tempo.dump() + "，无法使用，已删除这个BPM");
          continue;
        }
        bpm_list.push_back(Json::array({time_ints(b, "startTime", s), std::move(tempo)}));
      }
    }
    if (bpm_list.empty()) {
      s.note("没有BPM，已用120");
      bpm_list.push_back(Json::array({Json::array({0, 0, 1}), 120.0}));
    }
  }
  const Json& g = at(data, "judgeLineGroup");
  if (g.is_array())
    for (const auto& name : g)
      groups_.push_back(name.is_string()   ? name.get<std::string>()
                        : name.is_number() ? name.dump()
                                           : "Default");
  // After this there is at least one group, so index 0 is valid for a chart without a group list.
  if (groups_.empty()) groups_ = {"Default"};
}

// Must be called in file order, since the counter supplies the line number shown in the report. An
// entry that is no object still yields a line, so those after it keep their positions.
Json ChartConverter::LineByLine::line(const Json& rpe_line) {
  Scope s(report_, "判定线" + std::to_string(next_++));
  if (!rpe_line.is_object()) s.note("不是判定线，已按空判定线处理");
  Json l = line_rpe_to_nvo(rpe_line, groups_, s);
  // Remembers the names in use for finish(), which compares them with the full list.
  if (l["group"].is_string()) used_.insert(l["group"].get<std::string>());
  return l;
}

// Call it once after the last line; earlier, it would report groups that later lines still use.
void ChartConverter::LineByLine::finish() {
  // Our lines carry group names; a name no line uses has nowhere to go.
  Scope s(report_, "judgeLineGroup");
  for (const auto& name : groups_)
    if (!used_.count(name)) s.note("分组" + name + "没有判定线使用，已丢弃");
}

// Takes a whole parsed chart through the same LineByLine steps, so converting in one go and line
// by line give the same lines and the same findings.
Json ChartConverter::chart_rpe_to_nvo(const Json& data, ConversionReport* report) {
  LineByLine convert(data, report);
  Json lines = Json::array();
  const Json& list = at(data, "judgeLineList");
  if (list.is_array())
    for (const auto& l : list) lines.push_back(convert.line(l));
  convert.finish();
  Json r;
  r["version"] = nvo_version;
  r["bpm_list"] = std::move(convert.bpm_list);
  r["lines_list"] = std::move(lines);
  return r;
}

Json ChartConverter::data_rpe_to_nvo(const InfoMap& info, const Json& meta,
                                     ConversionReport* report) {
  Json r = {{"name", "Unknow"},      {"artist", "Unknow"},
            {"charter", "Unknow"},   {"illustrator", "Unknow"},
            {"level", "SP Lv.?"},    {"id", "ididid"},
            {"song", "song.mp3"},    {"illustration", "illustration.json"},
            {"chart", "chart.json"}, {"offset", 0}};
  static const std::pair<const char*, const char*> keys[] = {{"artist", "Composer"},
                                                             {"chart", "Chart"},
                                                             {"charter", "Charter"},
                                                             {"id", "Path"},
                                                             {"illustration", "Picture"},
                                                             {"illustrator", "Illustrator"},
                                                             {"level", "Level"},
                                                             {"name", "Name"},
                                                             {"song", "Song"}};
  std::string missing;
  for (const auto& [own, rpe] : keys) {
    auto it = info.find(rpe);
    // A missing entry is written as "Unknow" and its RPE name collected, so that one note lists
    // all of them together.
    r[own] = it == info.end() ? "Unknow" : it->second;
    if (it == info.end()) missing += std::string(missing.empty() ? "" : "、") + rpe;
  }
  Scope s(report, "META");
  // META names the illustrator "illustration" and the picture "background".
  if (!missing.empty())
    s.note("info.txt和META都没有" + missing + "（META的illustration即Illustrator），已用Unknow");
  // The offset is taken from META and not from the info map, unlike the texts above.
  r["offset"] = number_json(meta, "offset", 0, s);
  return r;
}

Json ChartConverter::editor_data_to_nvo(const InfoMap& info) {
  Json r = {{"editing", 0.0}, {"last_edit", "Unknow"}, {"group", "Default"}};
  if (auto it = info.find("EditTime"); it != info.end()) {
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // strtod leaves `end` at the start when it read no number, and then the 0.0 stays. Text after
    // a number is ignored, so "12.5s" gives 12.5.
    if (end != it->second.c_str() && std::isfinite(v)) r["editing"] = v;
  }
  if (auto it = info.find("LastEditTime"); it != info.end()) r["last_edit"] = it->second;
  if (auto it = info.find("Group"); it != info.end()) r["group"] = it->second;
  return r;
}

Json ChartConverter::chart_nvo_to_rpe(const Json& data, const InfoList& info,
                                      ConversionReport* report) {
  Json r;
  Json bpm = Json::array();
  {
    Scope s(report, "BPM列表");
    const Json& list = at(data, "bpm_list");
    if (list.is_array()) {
      for (const auto& p : list) {
        // An entry needs both a time and a tempo; a shorter one is skipped without a note.
        if (!p.is_array() || p.size() < 2) continue;
        auto v = as_number(p[1]);
        if (!v) s.note("BPM不是数字，已用120");
        bpm.push_back({{"bpm", v.value_or(120.0)}, {"startTime", reduced_time(p[0])}});
      }
    }
    if (bpm.empty()) {
      s.note("没有BPM，已用120");
      bpm.push_back({{"bpm", 120.0}, {"startTime", {0, 0, 1}}});
    }
  }
  r["BPMList"] = std::move(bpm);

  std::vector<std::string> groups;
  const Json& list = at(data, "lines_list");
  if (list.is_array()) {
    for (const auto& l : list) {
      const Json& g = at(l, "group");
      std::string name = g.is_string() ? g.get<std::string>() : "Default";
      // Lists each name once, in the order the lines first use it. Lines with the groups B, A, B
      // give ["B", "A"], and their indexes are 0, 1, 0.
      if (std::find(groups.begin(), groups.end(), name) == groups.end()) groups.push_back(name);
    }
  }
  if (groups.empty()) groups = {"Default"};
  r["judgeLineGroup"] = groups;

  Json lines = Json::array();
  if (list.is_array()) {
    for (size_t i = 0; i < list.size(); ++i) {
      // One scope for each line, so repeats fold together within a line and the report names the
      // line they belong to.
      Scope s(report, "判定线" + std::to_string(i));
      lines.push_back(line_nvo_to_rpe(list[i], groups, s));
    }
  }
  r["judgeLineList"] = std::move(lines);

  std::string offset = info_value(info, "Offset");
  char* end = nullptr;
  // A missing offset arrives as "Unknow", where strtod reads nothing; `end` then equals the start
  // and META gets 0.
  double off = std::strtod(offset.c_str(), &end);
  r["META"] = {{"RPEVersion", rpe_version},
               {"background", info_value(info, "Picture")},
               {"charter", info_value(info, "Charter")},
               {"composer", info_value(info, "Composer")},
               {"id", info_value(info, "Path")},
               {"illustration", info_value(info, "Illustrator")},
               {"level", info_value(info, "Level")},
               {"name", info_value(info, "Name")},
               {"offset", end == offset.c_str() ? 0 : whole(off)},
               {"song", info_value(info, "Song")}};
  return r;
}

InfoList ChartConverter::info_nvo_to_rpe(const Json& data, const Json& editor_data,
                                         ConversionReport* report) {
  // Gives text for any scalar, so a numeric level is written as its digits. Null, a missing key, a
  // list or a map all become "Unknow".
  auto value = [](const Json& map, const char* key) -> std::string {
    const Json& v = at(map, key);
    if (v.is_null()) return "Unknow";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number() || v.is_boolean()) return v.dump();
    return "Unknow";
  };
  InfoList r = {{"Composer", value(data, "artist")},
                {"Chart", value(data, "chart")},
                {"Charter", value(data, "charter")},
                {"Path", value(data, "id")},
                {"Picture", value(data, "illustration")},
                {"Illustrator", value(data, "illustrator")},
                {"Level", value(data, "level")},
                {"Name", value(data, "name")},
                {"Song", value(data, "song")}};
  double offset = as_number(at(data, "offset")).value_or(0);
  r.emplace_back("Offset", std::to_string(whole(offset)));
  Scope s(report, "data.json");
  // 12.7 is written as 12, cut toward zero, and noted; -12.7 gives -12.
  if (offset != std::trunc(offset))
    s.note("offset " + shown(at(data, "offset")) + "毫秒在RPE中只能是整数，已写为" +
           std::to_string(whole(offset)));
  if (data.is_object()) {
    // The keys of data.json that were carried over above. A key that gets its own export has to be
    // added here too, or it would be reported as left out.
    static const char* known[] = {"artist",      "chart", "charter", "id",   "illustration",
                                  "illustrator", "level", "name",    "song", "offset"};
    for (const auto& item : data.items()) {
      const std::string& key = item.key();
      if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return key == k; }))
        s.note(key + "在RPE中没有对应，未导出");
    }
  }
  // These three come from the editor's own data, and editor_data_to_nvo reads them back under the
  // same names.
  r.emplace_back("EditTime", value(editor_data, "editing"));
  r.emplace_back("LastEditTime", value(editor_data, "last_edit"));
  r.emplace_back("Group", value(editor_data, "group"));
  return r;
}

std::string ChartConverter::get_info_txt(const InfoList& info) {
  // A line break inside a value would start a new key line of its own when read back.
  auto one_line = [](std::string t) {
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    return t;
  };
  std::string out = "#";
  // Each pair starts with its own line break, so the text opens with a line holding just "#" and
  // ends without a break.
  for (const auto& [k, v] : info) out += "\n" + one_line(k) + ": " + one_line(v);
  return out;
}

InfoMap ChartConverter::parse_info_txt(std::string_view text) {
  InfoMap map;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // would cling to the first key
  size_t pos = 0;
  // `<=` lets an empty text, or an empty rest after a final line break, pass through once as an
  // empty line, which has no colon and is ignored.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
    // Looks for a colon with a blank first and takes a bare colon only if there is none. "Name: a:
    // b" gives the value "a: b", and "Song:x.mp3" still gives "x.mp3". A line without a colon,
    // such as the "#" at the top, is skipped.
    size_t cut = line.find(": ");
    size_t skip = 2;
    if (cut == std::string_view::npos) {
      cut = line.find(':');
      skip = 1;
    }
    if (cut != std::string_view::npos) {
      std::string value(line.substr(cut + skip));
      // Files written with Windows line ends leave a "\r" behind each value, which would otherwise
      // become part of names and paths.
      value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
      // When a key appears more than once, the last line wins.
      map[std::string(line.substr(0, cut))] = std::move(value);
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return map;
}

}  // namespace core
