/*
 * Keeps a recovery copy of a chart under edit and turns it back into chart files. A copy names
 * unchanged lines by their number in the saved chart file and carries the others as full records,
 * so it also stores that file's size and hash, and rebuilding refuses a file that no longer
 * matches. Snapshots go through a queue to one writer thread, which runs jobs in order; a rebase
 * has to be queued after the chart is saved and before a snapshot that uses the new numbers. On
 * the way back the copy is parsed, joined with the saved lines and checked as a whole chart before
 * any file is replaced.
 */
#include "core/recovery.h"

#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/versions.h"

namespace core {

namespace fs = std::filesystem;

namespace {

std::uint64_t hash_bytes(std::string_view s) {
  // FNV-1a over 8-byte words, then the tail: quick on big files, and only ever compared with
  // itself.
  std::uint64_t h = 1469598103934665603ull ^ s.size();
  std::size_t i = 0;
  // A text of 20 bytes takes two rounds here and leaves four bytes for the tail loop.
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 1099511628211ull;
    // Multiplying carries changes upwards only; the shift brings high bits down again, so a change
    // in a word's last bytes also reaches the low half of the hash.
    h ^= h >> 29;
  }
  for (; i < s.size(); ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
  return h;
}

// Padded to 16 digits so that equal hashes give equal strings: rebuild_recovery compares the
// strings, not the numbers.
std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Invalid UTF-8 is replaced instead of making dump throw. The writer thread has no handler, so an
// exception there would end the program.
std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string copy_path(const std::string& folder, const std::string& which) {
  return keep_dir(folder) + which;
}

}  // namespace

std::string RecoveryHead::text() const {
  // Keys in the order a sorted map writes them.
  std::string out = "{";
  // A length above 1 means something already follows the opening brace. With no field set the
  // result is "{}".
  auto sep = [&out] {
    if (out.size() > 1) out += ',';
  };
  // The index is the text's place in texts, which differs from the order of output: the name is 0
  // but is written after the group, which is 1. A text whose flag is set is still left out when
  // texts is null.
  auto str = [&](std::uint8_t f, const char* key, int i) {
    if (!(fields & f) || !texts) return;
    sep();
    out += key;
    out += dump((*texts)[static_cast<std::size_t>(i)]);
  };
  auto num = [&](std::uint8_t f, const char* key, long long v) {
    if (!(fields & f)) return;
    sep();
    out += key;
    out += std::to_string(v);
  };
  if (fields & cover) {
    sep();
    out += cover_value ? "\"cover\":true" : "\"cover\":false";
  }
  str(group, "\"group\":", 1);
  str(name, "\"name\":", 0);
  num(order, "\"order\":", order_value);
  num(parent, "\"parent\":", parent_value);
  str(texture, "\"texture\":", 2);
  str(ui_link, "\"ui_link\":", 3);
  return out + "}";
}

namespace {
// Counts the copy's field writes apart, so copying a line is not taken for an edit.
struct QuietRevisions {
  std::uint64_t sink = 0;
  std::uint64_t* was = revision_sink;
  // The old pointer is saved by the member initialiser before this body redirects it, and the
  // destructor puts it back, also when the copying throws.
  QuietRevisions() { revision_sink = &sink; }
  ~QuietRevisions() { revision_sink = was; }
};
}  // namespace

// Takes the copy at once but leaves writing it as text to the first call of text(), so the
// expensive part can happen on another thread while the live line goes on changing.
LineRecord::LineRecord(const JudgeLine& l) : copy_(std::make_unique<JudgeLine>(l.id)) {
  // Only what the record holds: head fields, every channel's events as listed, the notes. The
  // events and notes sit in one block each (a line has hundreds), and their seconds are left
  // alone: the record keeps beats.
  QuietRevisions quiet;
  JudgeLine& c = *copy_;
  c.line_name = l.line_name;
  c.group = l.group;
  c.line_texture = l.line_texture;
  c.attach_ui_name = l.attach_ui_name;
  c.z_order = l.z_order;
  c.father = l.father;
  c.is_cover = l.is_cover;
  c.make_layers(l.event_layers.size());

  // Counted first because list entries will hold addresses into the block, which therefore cannot
  // grow. Null entries are skipped here and in copy_list alike; an event that is copied but not
  // counted would be written past the end.
  std::size_t events = 0;
  auto count = [&events](const EventLayer& layer) {
    for (const auto& ch : layer.channels())
      for (const auto& e : ch.list) events += e != nullptr;
  };
  for (const auto& layer : l.event_layers) count(*layer);
  if (l.extended) count(*l.extended);
  std::shared_ptr<Event[]> block(new Event[events]);
  std::size_t used = 0;
  auto copy_list = [&](const EventManager& from, EventManager& to) {
    to.list.reserve(from.list.size());
    for (const auto& e : from.list) {
      if (!e) continue;
      Event& x = block[used];
      x.start_time = e->start_time;
      x.end_time = e->end_time;
      x.start_value = e->start_value;
      x.end_value = e->end_value;
      x.easing_mode = e->easing_mode;
      x.easing_type = e->easing_type;
      x.link_group = e->link_group;
      x.type = e->type;
      if (e->extra) {
        // Not the parsed formula: the record keeps its text.
        x.extra = std::make_unique<EventExtra>();
        x.extra->start_color = e->extra->start_color;
        x.extra->end_color = e->extra->end_color;
        x.extra->start_text = e->extra->start_text;
        x.extra->end_text = e->extra->end_text;
        x.extra->bezier_points = e->extra->bezier_points;
        x.extra->custom_function = e->extra->custom_function;
      }
      // The pointer aims at one event but shares ownership of the whole block, so the block lives
      // until the last entry pointing into it is gone.
      to.list.emplace_back(block, &x);
      ++used;
    }
  };
  for (std::size_t i = 0; i < l.event_layers.size(); ++i)
    for (Channel ch : EventLayer::types_list)
      copy_list(*l.event_layers[i]->channel(ch), *c.event_layers[i]->channel(ch));
  if (l.extended)
    for (Channel ch : EventLayer::types_list_extended)
      copy_list(*l.extended->channel(ch), *c.extended->channel(ch));

  // Sized and indexed like the source list, nulls included. A null note leaves an unused default
  // slot here, while c.notes is packed without gaps.
  std::shared_ptr<Note[]> notes(new Note[l.notes.size()]);
  c.notes.reserve(l.notes.size());
  for (std::size_t i = 0; i < l.notes.size(); ++i) {
    const Note* n = l.notes[i].get();
    if (!n) continue;
    Note& x = notes[i];
    x.start_time = n->start_time;
    x.end_time = n->end_time;
    x.type = n->type;
    x.above = n->above;
    x.alpha = n->alpha;
    x.size = n->size;
    x.speed = n->speed;
    x.visible_time = n->visible_time;
    x.y_offset = n->y_offset;
    x.position_x = n->position_x;
    x.fake = n->fake;
    c.notes.emplace_back(notes, &x);
  }
}

LineRecord::~LineRecord() = default;

const std::string& LineRecord::text() const {
  // The first caller writes the text and others wait for it. The copy is freed afterwards, so from
  // then on the record holds text alone. If writing throws, the copy is still there and the next
  // call tries again.
  std::call_once(once_, [this] {
    text_ = write_line_text(*copy_);
    copy_.reset();
  });
  return text_;
}

RecoveryBase hash_chart_file(const std::string& folder, const std::string& file) {
  RecoveryBase b;
  b.file = file;
  auto text = base::read_file(with_slash(folder) + file);
  // An unreadable file returns with known still unset. The writer then refuses snapshots that
  // refer to saved lines by number.
  if (!text) return b;
  b.size = text->size();
  b.hash = hash_bytes(*text);
  b.known = true;
  return b;
}

std::string recovery_text(const RecoverySnapshot& s, const RecoveryBase& base,
                          const std::string& written) {
  std::string out;
  recovery_text(s, base, written, out);
  return out;
}

// Clears out but reuses its room, so a caller that passes the same string each time avoids a fresh
// allocation for every copy.
void recovery_text(const RecoverySnapshot& s, const RecoveryBase& base, const std::string& written,
                   std::string& out) {
  out.clear();
  // A starting guess for everything except the lines. A record adds its length plus 2 for the
  // separator, a line without one adds 16: a thousand unchanged lines give 4096 + 16000 = 20096. A
  // low guess costs a regrowth, nothing else.
  std::size_t total = 4096;
  // Prefers text that is ready. Otherwise later->text() may have to write the record, which
  // happens during the sizing pass below; the second pass gets the stored result.
  auto record_of = [](const RecoveryLine& l) -> const std::string* {
    if (l.record) return l.record.get();
    return l.later ? &l.later->text() : nullptr;
  };
  for (const auto& l : s.lines) {
    const std::string* r = record_of(l);
    total += r ? r->size() + 2 : 16;
  }
  out.reserve(total);
  nlohmann::json b = {{"file", base.file}, {"size", base.size}, {"hash", hex(base.hash)}};
  // Without a known base the copy says null, and rebuild_recovery accepts it only if no line
  // refers to the saved chart.
  if (!base.known) b = nullptr;
  out += "{\"base\":" + dump(b);
  out += ",\"bpm_list\":" + dump(s.bpm_list);
  out += ",\"changed\":" + std::to_string(s.changed);
  out += ",\"chart\":" + dump(s.chart);
  out += ",\"editor\":" + dump(s.editor);
  out += ",\"format\":1";
  out += ",\"info\":" + dump(s.info);
  out += ",\"lines\":[";
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const RecoveryLine& l = s.lines[i];
    const std::string* record = record_of(l);
    if (i) out += ",\n";
    if (l.base >= 0 && l.head.empty()) {
      out += std::to_string(l.base);
    } else if (l.base >= 0) {
      out += "{\"base\":" + std::to_string(l.base) + ",\"head\":" + l.head.text() + "}";
    } else if (!l.head.empty() && record) {
      out += "{\"head\":" + l.head.text() + ",\"record\":";
      out += *record;
      out += '}';
    } else if (record) {
      out += *record;
    } else {
      // Holds the place of a line that has nothing to restore it from. parse_copy rejects null, so
      // the copy fails as a whole instead of losing a line and shifting the ones after it.
      out += "null";
    }
  }
  out += "],\"written\":" + dump(written) + "}\n";
}

// [SECTION] Rebuilding a chart from a copy.

namespace {

struct ParsedCopy {
  nlohmann::json base, bpm_list, info, editor;
  std::string chart, written;
  int changed = 0;
  // Each line: a number of the saved chart with head changes, or a record's raw text.
  struct Line {
    // Stays -1 for a line that brings its own record. That record is then in patched if it came
    // with head fields, otherwise in record.
    int base = -1;
    nlohmann::json head;
    std::string_view record;
    std::string patched;  // a record that came with head fields, as its own text
  };
  std::vector<Line> lines;
};

// The text of any value (this simdjson has raw_json on objects and arrays only).
bool raw_of(simdjson::ondemand::value v, std::string_view& raw) {
  simdjson::ondemand::json_type t;
  if (v.type().get(t)) return false;
  if (t == simdjson::ondemand::json_type::object) {
    simdjson::ondemand::object o;
    return !v.get_object().get(o) && !o.raw_json().get(raw);
  }
  if (t == simdjson::ondemand::json_type::array) {
    simdjson::ondemand::array a;
    return !v.get_array().get(a) && !a.raw_json().get(raw);
  }
  // The token can carry trailing white space, which the JSON parser reading it next ignores.
  raw = v.raw_json_token();
  return true;
}

// Exceptions are off: broken text gives a discarded value, which callers catch with is_discarded
// or because it is not an object.
nlohmann::json parse_small(std::string_view raw) {
  return nlohmann::json::parse(raw.begin(), raw.end(), nullptr, false);
}

// The copy's text must stay alive as long as the parsed lines (they point into it).
LoadResult parse_copy(const simdjson::padded_string& text, const std::string& path,
                      ParsedCopy& out) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  auto bad = [&](const std::string& what) { return LoadResult::fail(path + ": " + what); };
  if (parser.iterate(text).get(doc)) return bad("不是 JSON");
  simdjson::ondemand::object root;
  if (doc.get_object().get(root)) return bad("不是 JSON 对象");
  bool have_lines = false;
  for (auto field : root) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return bad("读不出来");
    simdjson::ondemand::value v;
    if (field.value().get(v)) return bad(std::string(key) + ": 读不出来");
    if (key == "lines") {
      simdjson::ondemand::array arr;
      if (v.get_array().get(arr)) return bad("lines: 不是列表");
      for (auto item : arr) {
        simdjson::ondemand::value e;
        if (item.get(e)) return bad("lines: 读不出来");
        simdjson::ondemand::json_type t;
        if (e.type().get(t)) return bad("lines: 读不出来");
        ParsedCopy::Line line;
        if (t == simdjson::ondemand::json_type::number) {
          std::int64_t k;
          // get_int64 refuses fractions such as 4.5, and the upper bound keeps the cast to int in
          // range. Whether the saved chart has such a line is checked in rebuild_recovery.
          if (e.get_int64().get(k) || k < 0 || k > 1'000'000'000) return bad("lines: 行号不对");
          line.base = static_cast<int>(k);
        } else if (t == simdjson::ondemand::json_type::object) {
          std::string_view raw;
          if (!raw_of(e, raw)) return bad("lines: 读不出来");
          // Skips the brace and white space to reach the first key. An ordinary record is
          // recognised without parsing it and stays a view of the copy's text.
          std::size_t at = raw.find_first_not_of(" \t\r\n{");
          if (at != std::string_view::npos && raw.substr(at, 6) == "\"head\"") {
            // A record with head fields changed after it was written.
            nlohmann::json w = parse_small(raw);
            // Indexing a missing key yields null here, so an absent head or record fails the same
            // test as one of the wrong type.
            if (!w.is_object() || !w["head"].is_object() || !w["record"].is_object())
              return bad("lines: 记录不对");
            line.head = w["head"];
            line.patched = w["record"].dump();
          } else if (at != std::string_view::npos && raw.substr(at, 6) == "\"base\"") {
            nlohmann::json w = parse_small(raw);
            if (!w.is_object() || !w.contains("base") || !w["base"].is_number_unsigned())
              return bad("lines: 行号不对");
            line.base = w["base"].get<int>();
            line.head = w.value("head", nlohmann::json::object());
            if (!line.head.is_object()) return bad("lines: head 不对");
          } else {
            line.record = raw;
          }
        } else {
          return bad("lines: 不是线的记录");
        }
        out.lines.push_back(std::move(line));
      }
      have_lines = true;
      continue;
    }
    std::string_view raw;
    if (!raw_of(v, raw)) return bad(std::string(key) + ": 读不出来");
    nlohmann::json j = parse_small(raw);
    if (j.is_discarded()) return bad(std::string(key) + ": 读不出来");
    // Unknown keys are ignored, and a chart, written or changed value of the wrong type is left at
    // its default. What a copy cannot do without is tested after the loop, since keys may come in
    // any order.
    if (key == "base") out.base = j;
    if (key == "bpm_list") out.bpm_list = j;
    if (key == "info") out.info = j;
    if (key == "editor") out.editor = j;
    if (key == "chart" && j.is_string()) out.chart = j.get<std::string>();
    if (key == "written" && j.is_string()) out.written = j.get<std::string>();
    if (key == "changed" && j.is_number_integer()) out.changed = j.get<int>();
    if (key == "format" && j != 1) return bad("版本不认识");
  }
  if (!have_lines || !out.info.is_object() || !out.bpm_list.is_array() || out.chart.empty())
    return bad("缺少内容，文件不完整");
  // apply_recovery joins this name to the chart folder and writes there, so it must be a bare file
  // name and not a path.
  if (!base::is_plain_name(out.chart)) return bad("chart: 不是谱面文件夹里的文件名");
  return {};
}

// "2026_12_30_11_52_19" -> "2026-12-30 11:52:19".
std::string display_stamp(const std::string& s) {
  if (s.size() != 19) return s;
  std::string d = s;
  d[4] = d[7] = '-';
  d[10] = ' ';
  d[13] = d[16] = ':';
  return d;
}

}  // namespace

LoadResult rebuild_recovery(const std::string& chart_folder, const std::string& which,
                            RecoveredChart& out) {
  const std::string folder = with_slash(chart_folder);
  const std::string path = copy_path(folder, which);
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text))
    return LoadResult::fail("找不到恢复副本: " + path);
  ParsedCopy copy;
  if (auto r = parse_copy(text, path, copy); !r) return r;

  // A copy whose lines all bring their own records does not need the saved chart, which may then
  // be missing or changed.
  bool needs_base = false;
  for (const auto& l : copy.lines) needs_base = needs_base || l.base >= 0;
  // Declared outside the block because saved_lines points into it until the chart text has been
  // put together.
  simdjson::padded_string saved;
  std::vector<std::string_view> saved_lines;
  if (needs_base) {
    if (!copy.base.is_object() || !copy.base.contains("file") || !copy.base["file"].is_string())
      return LoadResult::fail(path + ": base: 缺少保存过的谱面文件名");
    std::string file = copy.base["file"].get<std::string>();
    if (!base::is_plain_name(file)) return LoadResult::fail(path + ": base: 文件名不对");
    std::string saved_path = folder + file;
    if (simdjson::padded_string::load(saved_path).get(saved))
      return LoadResult::fail("恢复副本要用的谱面文件读不出来: " + saved_path);
    std::string_view view(saved.data(), saved.size());
    // Line numbers mean something only for the exact file they were taken from. The hash is
    // computed only when the sizes agree.
    if (copy.base.value("size", std::uint64_t{0}) != view.size() ||
        copy.base.value("hash", std::string()) != hex(hash_bytes(view)))
      return LoadResult::fail("谱面文件在恢复副本写下之后改过了，副本对不上: " + saved_path);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    simdjson::ondemand::array arr;
    if (parser.iterate(saved).get(doc) || doc["lines_list"].get_array().get(arr))
      return LoadResult::fail(saved_path + ": lines_list: 读不出来");
    for (auto item : arr) {
      std::string_view raw;
      simdjson::ondemand::value v;
      if (item.get(v) || !raw_of(v, raw))
        return LoadResult::fail(saved_path + ": lines_list: 读不出来");
      saved_lines.push_back(raw);
    }
  }

  // Joined as text, so a line without head changes goes in exactly as it was stored, without being
  // parsed and written again.
  std::string chart = "{\"bpm_list\":" + dump(copy.bpm_list) + ",\"lines_list\":[";
  for (std::size_t i = 0; i < copy.lines.size(); ++i) {
    const auto& l = copy.lines[i];
    if (i) chart += ',';
    if (l.base < 0 && l.patched.empty()) {
      chart += l.record;
      continue;
    }
    if (l.base < 0) {
      nlohmann::json rec = parse_small(l.patched);
      for (auto it = l.head.begin(); it != l.head.end(); ++it) rec[it.key()] = it.value();
      chart += dump(rec);
      continue;
    }
    // Numbers count from 0: with 10 saved lines, 9 is the last one accepted.
    if (static_cast<std::size_t>(l.base) >= saved_lines.size())
      return LoadResult::fail(path + ": lines: 保存过的谱面没有线" + std::to_string(l.base));
    std::string_view raw = saved_lines[static_cast<std::size_t>(l.base)];
    if (l.head.is_object() && !l.head.empty()) {
      nlohmann::json rec = parse_small(raw);
      if (!rec.is_object()) return LoadResult::fail(path + ": lines: 保存过的线读不出来");
      // Head fields replace or add keys and leave the rest of the record alone: "order":2 in the
      // saved line and "order":5 in the head give 5.
      for (auto it = l.head.begin(); it != l.head.end(); ++it) rec[it.key()] = it.value();
      chart += dump(rec);
    } else {
      chart += raw;
    }
  }
  chart += "],\"version\":\"0.9\"}";

  // These fields are filled before the final check, so after a failure out may be half filled and
  // must not be used.
  out.chart = copy.chart;
  out.info_text = dump_json(copy.info);
  out.editor_text = dump_json(copy.editor.is_object() ? copy.editor : editor_data_template());
  if (auto r = check_chart_texts(out.info_text, chart, path, &out.chart_text); !r)
    return LoadResult::fail("恢复出来的谱面读不出来: " + r.error);
  return {};
}

// Lists the pending copy before the discarded one. A copy that cannot be read is still listed,
// with the reason in problem. With check set the chart is also rebuilt, which reads the saved file
// and finds copies that no longer match it.
std::vector<RecoveryInfo> list_recovery(const std::string& chart_folder, bool check) {
  std::vector<RecoveryInfo> out;
  for (const char* which : {kRecoveryFile, kDiscardedFile}) {
    std::string path = copy_path(chart_folder, which);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    RecoveryInfo info;
    info.which = which;
    info.path = path;
    info.size = fs::file_size(path, ec);
    simdjson::padded_string text;
    ParsedCopy copy;
    if (simdjson::padded_string::load(path).get(text)) {
      info.problem = "读不出来: " + path;
    } else if (auto r = parse_copy(text, path, copy); !r) {
      info.problem = r.error;
    } else {
      info.written = display_stamp(copy.written);
      info.changed = copy.changed;
      RecoveredChart rebuilt;
      if (check)
        if (auto r2 = rebuild_recovery(chart_folder, which, rebuilt); !r2) info.problem = r2.error;
    }
    out.push_back(std::move(info));
  }
  return out;
}

bool has_pending_recovery(const std::string& chart_folder) {
  std::error_code ec;
  return fs::is_regular_file(copy_path(chart_folder, kRecoveryFile), ec);
}

LoadResult apply_recovery(const std::string& chart_folder, const std::string& which) {
  const std::string folder = with_slash(chart_folder);
  RecoveredChart r;
  if (auto res = rebuild_recovery(folder, which, r); !res) return res;
  std::vector<base::TempFile> files;
  // The list below keeps pointers to these elements; without the reserved room, adding a file
  // could move them and leave the pointers dangling.
  files.reserve(3);
  std::vector<base::TempFile*> all;
  std::string err;
  const std::pair<std::string, const std::string*> parts[3] = {
      {r.chart, &r.chart_text}, {"data.json", &r.info_text}, {".editor", &r.editor_text}};
  // All three texts are written to temporary files before anything is replaced, so a full disk is
  // noticed while the chart is still untouched.
  for (const auto& [name, data] : parts) {
    base::TempFile& f = files.emplace_back(folder + name);
    if (!f.ok()) return LoadResult::fail("无法恢复: " + f.error());
    if (!f.write(*data, &err)) return LoadResult::fail("无法恢复: " + err);
    all.push_back(&f);
  }
  // The present files are kept as a version before they are replaced; if that fails, nothing is
  // committed.
  KeepResult kept = keep_version(folder);
  if (!kept.ok) return LoadResult::fail(kept.message + "；没有恢复，原来的文件没有改动");
  if (!base::commit_all(all, &err)) return LoadResult::fail("无法恢复: " + err);
  // Comes after the commit, so a failed restore leaves the copies in place for another try.
  clear_recovery(folder);
  return {};
}

LoadResult discard_recovery(const std::string& chart_folder) {
  std::error_code ec;
  std::string from = copy_path(chart_folder, kRecoveryFile);
  if (!fs::is_regular_file(from, ec)) return {};
  // The rename replaces a copy discarded earlier, so at most one is kept. Having nothing pending
  // counts as success.
  fs::rename(from, copy_path(chart_folder, kDiscardedFile), ec);
  if (ec) return LoadResult::fail("无法把恢复副本放到一边: " + from + ": " + ec.message());
  return {};
}

// Failures are not reported, and a copy that does not exist is not an error.
void clear_recovery(const std::string& chart_folder) {
  std::error_code ec;
  fs::remove(copy_path(chart_folder, kRecoveryFile), ec);
  fs::remove(copy_path(chart_folder, kDiscardedFile), ec);
}

// [SECTION] The writer thread.

RecoveryWriter::RecoveryWriter() : thread_([this] { run(); }) {}

RecoveryWriter::~RecoveryWriter() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock so that run cannot miss the wake-up between testing its condition and
    // going to sleep. Jobs still queued are finished before join returns.
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void RecoveryWriter::push(Job job) {
  {
    // Merging looks at the last job only, so a write does not jump over a rebase or a clear:
    // write, rebase, write stays three jobs, while two writes in a row become one.
    std::lock_guard lock(mu_);
    // Only the newest copy is worth writing.
    if (job.kind == Job::write && !jobs_.empty() && jobs_.back().kind == Job::write)
      jobs_.back() = std::move(job);
    else
      jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void RecoveryWriter::rebase(const std::string& folder, const std::string& chart) {
  {
    std::lock_guard lock(mu_);
    // Raised before the job is queued, so base_known is false at once and a caller does not number
    // lines against the old file meanwhile.
    ++rebasing_;
  }
  push({Job::rebase, with_slash(folder), chart, nullptr});
}

void RecoveryWriter::write(RecoverySnapshot snapshot) {
  std::string folder = snapshot.folder;
  // Braced arguments are evaluated from left to right, so the chart name is read before the
  // snapshot is moved from.
  push({Job::write, folder, snapshot.chart,
        std::make_shared<RecoverySnapshot>(std::move(snapshot))});
}

// Hands over an empty list that still has the room of an earlier snapshot, for the caller to fill
// again.
std::vector<RecoveryLine> RecoveryWriter::spare_lines() {
  std::lock_guard lock(mu_);
  std::vector<RecoveryLine> v = std::move(spare_);
  spare_.clear();
  return v;
}

void RecoveryWriter::clear(const std::string& folder) {
  push({Job::clear, with_slash(folder), "", nullptr});
}

void RecoveryWriter::set_aside(const std::string& folder) {
  push({Job::set_aside, with_slash(folder), "", nullptr});
}

void RecoveryWriter::wait_idle() {
  std::unique_lock lock(mu_);
  // An empty queue is not enough: the last job may have been taken out and still be running, which
  // busy_ shows.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

bool RecoveryWriter::base_known() const {
  std::lock_guard lock(mu_);
  return rebasing_ == 0 && base_.known;
}

bool RecoveryWriter::rebase_pending() const {
  std::lock_guard lock(mu_);
  return rebasing_ > 0;
}

int RecoveryWriter::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

std::string RecoveryWriter::last_error() const {
  std::lock_guard lock(mu_);
  return error_;
}

void RecoveryWriter::run() {
  std::string text;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, everything asked is done
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Set under the same lock that takes the job out, so wait_idle sees no moment in which the
      // job is neither queued nor running.
      busy_ = true;
    }
    std::string error;
    switch (job.kind) {
      case Job::rebase: {
        // The file is read and hashed without the lock, so callers asking for the state do not
        // wait for the disk.
        RecoveryBase b = hash_chart_file(job.folder, job.chart);
        std::lock_guard lock(mu_);
        base_ = std::move(b);
        --rebasing_;
        break;
      }
      case Job::write: {
        RecoveryBase b;
        {
          std::lock_guard lock(mu_);
          b = base_;
        }
        bool refers = false;
        for (const auto& l : job.snapshot->lines) refers = refers || l.base >= 0;
        // Such a copy could not be rebuilt. Stopping here also leaves the previous copy on disk as
        // it was.
        if (refers && !b.known) {
          error = "恢复副本没有写: 保存过的谱面文件读不出来";
          break;
        }
        std::error_code ec;
        // Never bring back a chart folder that has moved away (an id change).
        if (!fs::is_directory(job.folder, ec)) break;
        std::string dir = keep_dir(job.folder);
        fs::create_directory(dir, ec);
        base::remove_leftovers(dir);
        // The text's room is kept from one copy to the next: giving a big block back to the
        // system and asking again each time stalls the editor's own allocations.
        recovery_text(*job.snapshot, b, local_time_stamp(), text);
        if (!base::write_file_atomic(dir + kRecoveryFile, text, &error)) break;
        std::lock_guard lock(mu_);
        ++writes_;
        break;
      }
      case Job::clear:
        // Clearing goes through the queue, so a write asked for earlier cannot bring the copy back
        // afterwards.
        clear_recovery(job.folder);
        break;
      case Job::set_aside:
        if (auto r = discard_recovery(job.folder); !r) error = r.error;
        break;
    }
    if (job.snapshot) {
      // The lines' records are let go here, and the list's room goes back for the next copy.
      job.snapshot->lines.clear();
      std::lock_guard lock(mu_);
      // Keeps whichever list has more room. The records themselves were freed before the lock was
      // taken.
      if (job.snapshot->lines.capacity() > spare_.capacity())
        spare_ = std::move(job.snapshot->lines);
    }
    {
      std::lock_guard lock(mu_);
      // A later success does not erase the message: last_error gives the latest failure, not the
      // outcome of the latest job.
      if (!error.empty()) error_ = error;
      busy_ = false;
      if (jobs_.empty()) idle_.notify_all();
    }
  }
}

}  // namespace core
