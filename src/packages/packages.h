#pragma once
// Charts and skins in and out of the program as files: .nvo/.pez export, package import, repair
// of imported RPE folders, RPE chart files, skin archives and the skin template. Every function
// reports through a message sink (the app's message list, or the terminal) and returns what it
// did; nothing throws, and a failure never leaves a half-written folder or archive behind.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/chart_converter.h"

namespace packages {

struct Env {
  std::string storage_root;  // ends with "/"; "/storage/emulated/0/" on Android
  std::string data_dir;      // ends with "/"; holds charts/ and skins/
  std::string assets_dir;    // ends with "/"; the built-in resources
};
// The program's own places, from Path.
Env env_from_path();

// Removes what interrupted imports, saves and exports left in the data folder (its .tmp folder, the
// charts and skins folders and each chart and skin folder). Only names our writers use go.
void remove_leftovers(const std::string& data_dir);

// (text, type) with type "", "warn" or "error".
using MessageSink = std::function<void(const std::string& text, const std::string& type)>;
// (done, total), called after each item and once with (0, total) at the start.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The file name without its last extension, made safe as a folder name.
std::string folder_name_for(const std::string& file);
// A bare name that is none of data.json, .editor and info.txt.
bool is_chart_file_name(const std::string& name);

// --- export ---
// Where an export goes: the storage-root prefix, then the chart folder's name and extension when
// the path names a folder (ends with "/" or its last part has no ".").
std::string complete_export_path(const std::string& storage_root, const std::string& enter_path,
                                 const std::string& chart_name, int format);

struct ExportResult {
  bool ok = false;
  std::string target;
  std::string error;
  // The target exists and replace was not given: nothing was written or said; ask, then call
  // again with replace.
  bool exists = false;
  core::ConversionReport report;  // conversion (.pez) and files the chart names but lacks
};
// Format 0 is .nvo (every file of the folder), 1 is .pez (RPE chart + info.txt + the rest).
// A file inside the library's charts/ is never replaced; any other existing file only with
// replace.
ExportResult export_chart(const Env& env, const std::string& chart_dir,
                          const std::string& enter_path, int format, const MessageSink& message,
                          bool replace = false);

// --- import ---
struct ImportResult {
  std::string source;
  bool ok = false;
  std::string folder;  // the chart folder made
  bool renamed = false;
  bool pez = false;                  // holds info.txt: needs a repair
  bool skin_pack = false;            // refused: a skin pack, for the skin import
  std::vector<std::string> skipped;  // unsafe entry names
  std::string error;
};
// A package whose chart sits in one top folder is taken from there; one with several charts
// gives one result per chart. Archives that would unpack past a size or ratio limit, with two
// entries of one name, or holding a skin pack are refused and leave nothing.
std::vector<ImportResult> import_packages(const Env& env, const std::vector<std::string>& files,
                                          const MessageSink& message,
                                          const Progress& progress = {});

// --- repair ---
struct RepairResult {
  bool converted = false;
  std::string kept_original;  // the RPE chart file's new name beside ours
  std::string error;          // why a folder with an info.txt was not converted
  core::ConversionReport report;
};
// Sub-folders of charts/ in listing order; the app repairs one of them per frame.
std::vector<std::string> repair_candidates(const Env& env);
// Folders without info.txt are left alone silently.
RepairResult repair_folder(const std::string& folder, const MessageSink& message);
// Every candidate in turn; returns how many were converted.
std::size_t fix_file(const Env& env, const MessageSink& message, const Progress& progress = {},
                     std::vector<RepairResult>* results = nullptr);

// --- RPE chart files ---
// RPE chart file (+ optional info.txt) into our chart folder files in out_dir.
bool convert_rpe_file(const std::string& rpe_path, const std::string& info_path,
                      const std::string& out_dir, core::ConversionReport& report,
                      std::string* error);
// Our chart folder into an RPE chart file (+ optional info.txt).
bool convert_nvo_folder(const std::string& chart_dir, const std::string& out_json,
                        const std::string& info_out, core::ConversionReport& report,
                        std::string* error);

// --- skins ---
struct SkinImportResult {
  std::string source;
  bool ok = false;
  std::string folder;
  std::string error;
};
std::vector<SkinImportResult> import_skins(const Env& env, const std::vector<std::string>& files,
                                           const MessageSink& message,
                                           const Progress& progress = {});
// Zips the files of a skin folder (flat, sorted) into zip_path, atomically.
bool build_skin_template(const std::string& skin_dir, const std::string& zip_path,
                         std::string* error);
// Writes NVODEFAULTSKIN.zip of the default pack into the storage root.
bool export_ex(const Env& env, const MessageSink& message);

}  // namespace packages

// The app's entry points, on the global services: Path for the places and the current chart,
// DebugLayer for the messages. The screens call these; the GUI parts schedule repair_folder one
// per frame themselves when they want each message to show as it comes.
namespace packages {

MessageSink debug_layer_sink();
// Path.export_chart(enter_path, format) on Path.current_chart.
ExportResult export_current_chart(const std::string& enter_path, int format, bool replace = false);
// Path.get_info_txt(info).
std::string get_info_txt(const core::InfoList& info);
std::vector<ImportResult> import_chart_files(const std::vector<std::string>& files,
                                             const Progress& progress = {});
std::size_t fix_all(const Progress& progress = {});
std::vector<SkinImportResult> import_skin_files(const std::vector<std::string>& files,
                                                const Progress& progress = {});
bool export_skin_template();

}  // namespace packages
