#pragma once
// The recovery copy of unsaved edits. It is a journal on the saved chart: every line the edits
// did not touch is named by its number in the saved chart file (with the few head fields, such
// as the parent, that changed), every other line is kept as its whole record, and the tempo
// list, info and editor data are kept whole. So a copy costs the changed lines, not the chart.
// It is written atomically by a worker thread; a kill during a write leaves the previous copy.
// Reopening rebuilds the chart from the saved file and the copy, and loads it to check it.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/judge_line.h"

namespace core {

inline constexpr const char* kRecoveryFile = "recovery.json";    // pending: offered on opening
inline constexpr const char* kDiscardedFile = "discarded.json";  // put aside until the next save

// Which saved chart file a copy builds on: its name, size and a hash of its bytes.
struct RecoveryBase {
  std::string file;
  std::uint64_t size = 0, hash = 0;
  bool known = false;  // false: the file could not be read (a copy then keeps every line)
};
RecoveryBase hash_chart_file(const std::string& folder, const std::string& file);

// Head fields of a line that differ from the record they go with, as plain values: the
// editor only notes them, the writer's thread turns them into text.
struct RecoveryHead {
  enum Field : std::uint8_t {
    name = 1,
    group = 2,
    texture = 4,
    ui_link = 8,
    parent = 16,
    order = 32,
    cover = 64,
  };
  std::uint8_t fields = 0;  // which of the values below count
  int parent_value = -1, order_value = 0;
  bool cover_value = false;
  // Name, group, texture and UI link, only when one of them changed (renames are rare, parent
  // changes after a deletion are not).
  std::unique_ptr<std::array<std::string, 4>> texts;
  bool empty() const { return fields == 0; }
  std::string text() const;  // the JSON object of the fields, "{}" when none
};

// A line's record taken from a copy of the line: the copy is made at once (cheap), the text
// only when first asked for, on whichever thread asks (the writer's). Asking is thread-safe.
class LineRecord {
 public:
  explicit LineRecord(const JudgeLine& line);
  ~LineRecord();
  const std::string& text() const;

 private:
  mutable std::once_flag once_;
  mutable std::unique_ptr<JudgeLine> copy_;
  mutable std::string text_;
};

struct RecoveryLine {
  int base = -1;      // >= 0: that line of the saved chart
  RecoveryHead head;  // head fields that differ from the saved line or from the record
  // base < 0: the line's whole record, as text or as a copy still to be written out.
  std::shared_ptr<const std::string> record;
  std::shared_ptr<const LineRecord> later;
  bool whole() const { return base < 0 && (record || later); }
};

struct RecoverySnapshot {
  std::string folder;  // chart folder, ends with "/"
  std::string chart;   // the chart file's name
  nlohmann::json bpm_list, info, editor;
  std::vector<RecoveryLine> lines;
  int changed = 0;  // lines kept whole or with changed head fields
};

// The copy's file text. A line that names the saved chart while `base` is unknown is an error
// the caller avoids (the tracker keeps every line whole until the base is known).
std::string recovery_text(const RecoverySnapshot& s, const RecoveryBase& base,
                          const std::string& written);
// The same into `out`, whose room is reused.
void recovery_text(const RecoverySnapshot& s, const RecoveryBase& base, const std::string& written,
                   std::string& out);

// What a chart folder offers: the pending copy, the one put aside, neither.
struct RecoveryInfo {
  std::string which;  // kRecoveryFile or kDiscardedFile
  std::string path;
  std::string written;  // "2026-12-30 11:52:19", "" when unreadable
  int changed = 0;
  std::uint64_t size = 0;
  std::string problem;  // why it cannot be restored (Chinese), "" when it rebuilds and loads
};
// Reads and, when `check` is set, rebuilds and loads each copy (the cost of loading the chart).
std::vector<RecoveryInfo> list_recovery(const std::string& chart_folder, bool check = true);
bool has_pending_recovery(const std::string& chart_folder);

// The three files the copy gives back: chart text as saved, data.json and .editor texts.
struct RecoveredChart {
  std::string chart, chart_text, info_text, editor_text;
};
LoadResult rebuild_recovery(const std::string& chart_folder, const std::string& which,
                            RecoveredChart& out);

// Writes the rebuilt chart as the chart's files once it loads (the current files are kept as a
// version first), then removes the copies. Nothing changes on a failure.
LoadResult apply_recovery(const std::string& chart_folder, const std::string& which);
// Puts the pending copy aside (replacing an older one put aside).
LoadResult discard_recovery(const std::string& chart_folder);
// Removes both copies (a save made them stale).
void clear_recovery(const std::string& chart_folder);

// The worker that hashes the saved chart file and writes copies, in the order asked. A copy
// waiting to be written is replaced by a newer one. Destroying it finishes what was asked.
class RecoveryWriter {
 public:
  RecoveryWriter();
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  // The saved chart file the next copies build on (after opening and after every save).
  void rebase(const std::string& folder, const std::string& chart);
  void write(RecoverySnapshot snapshot);
  // An empty list of lines with room from an earlier copy, so building a copy does not have
  // to ask for a big block each time.
  std::vector<RecoveryLine> spare_lines();
  // Clears the copies of `folder` (after a save).
  void clear(const std::string& folder);
  // Puts a pending copy aside (opening a chart whose copy was not offered).
  void set_aside(const std::string& folder);

  // Blocks until everything asked so far is done (tests, shutdown).
  void wait_idle();
  // True once the newest rebase has hashed its file: copies may then name saved lines.
  bool base_known() const;
  bool rebase_pending() const;
  int writes() const;
  std::string last_error() const;

 private:
  struct Job {
    enum Kind { rebase, write, clear, set_aside } kind;
    std::string folder, chart;
    std::shared_ptr<RecoverySnapshot> snapshot;
  };
  void run();
  void push(Job job);

  mutable std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false, stop_ = false;
  RecoveryBase base_;
  std::vector<RecoveryLine> spare_;
  int writes_ = 0, rebasing_ = 0;
  std::string error_;
  std::thread thread_;
};

}  // namespace core
