#pragma once
// What a chart keeps of its own past, in one hidden folder of the chart: the saved versions of its
// three files (the last ten, within a size cap) and the recovery copy of unsaved edits. Copies,
// exports and the library leave the folder out; a delete takes it along; a move of the chart
// folder carries it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/judge_line.h"

namespace core {

inline constexpr const char* kKeepFolder = ".orvalith-keep";

// The folder with one "/" at its end.
std::string with_slash(std::string folder);
// chart_folder (with or without "/") + ".orvalith-keep/"; the versions live in "versions/".
std::string keep_dir(const std::string& chart_folder);
std::string versions_dir(const std::string& chart_folder);

struct VersionLimits {
  int count = 10;
  std::uint64_t bytes = 512ull << 20;  // all versions of one chart together
};

struct VersionInfo {
  std::string id;    // folder name, oldest sorts first
  std::string time;  // "2026-12-30 11:52:19"
  std::uint64_t size = 0;
  std::string chart;    // the chart file named by the version's data.json ("" when unreadable)
  std::string problem;  // why it cannot be restored, "" when it looks whole
};

struct KeepResult {
  bool ok = true;
  bool kept = false;    // a new version was made (false: nothing on disk, or same as newest)
  std::string message;  // a warning or the failure, in Chinese
};

// Keeps the chart folder's three files as they are on disk now as the newest version, then drops
// the oldest beyond the limits. Files are hard-linked where the folder allows (saves replace
// files by renaming, so a link keeps the old bytes), else copied. A version equal to the newest
// one is not made again.
KeepResult keep_version(const std::string& chart_folder, const VersionLimits& limits = {});

// Newest first.
std::vector<VersionInfo> list_versions(const std::string& chart_folder);

// Puts version `id` back as the chart's three files, once its files read and its chart loads;
// the current files are kept as a version first. Nothing changes on a failure.
LoadResult restore_version(const std::string& chart_folder, const std::string& id,
                           const VersionLimits& limits = {});

// Checks that an info text and a chart text load as a chart (a scratch scene; the tempo list of
// Game is left as it was). `what` names the source in the reason. *normalized, when given,
// receives the chart as a save writes it.
LoadResult check_chart_texts(const std::string& info_text, const std::string& chart_text,
                             const std::string& what, std::string* normalized = nullptr);

}  // namespace core
