/*
 * Edits the chart's info as a set of fields and carries changed names over to the files on disk.
 * The fields are filled from scene.info, and apply builds a new JSON object from them and checks
 * every name before touching the disk. It then writes data.json, renames files and moves the
 * folder, in that order. A failed rename or move undoes the earlier renames and writes the old
 * data.json back. The scene gets the new info only after all disk steps have succeeded, and the
 * callback runs last.
 */
#include "editor/model/info_editor.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/chart_file.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"

namespace fs = std::filesystem;

namespace editor {

namespace {

const char* const kTextKeys[] = {"name", "artist", "charter",      "illustrator", "level",
                                 "id",   "song",   "illustration", "chart"};
const char* const kFileKeys[] = {"song", "illustration", "chart"};

// A missing key or a value that is not a string reads as empty, so old and new info can be
// compared without exceptions.
std::string text_of(const nlohmann::json& info, const std::string& key) {
  auto it = info.find(key);
  return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Looks at the entry itself and not at a link's target, so a dangling symbolic link still counts
// as a taken name.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

InfoEditor::InfoEditor(core::PlayScene& scene_) : scene(scene_) {
  for (const char* k : kTextKeys) fields.push_back({k, false, "", 0.0});
  fields.push_back({"offset", true, "", 0.0});
}

// The pointer goes into the fields vector and is valid only until that vector is resized; an
// unknown key gives null.
InfoField* InfoEditor::field(const std::string& key) {
  for (auto& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

void InfoEditor::load_data() {
  for (auto& f : fields) {
    auto it = scene.info.find(f.key);
    if (it == scene.info.end()) continue;
    if (f.number && it->is_number())
      f.value = it->get<double>();
    else if (!f.number && it->is_string())
      f.text = it->get<std::string>();
  }
}

bool InfoEditor::apply() {
  const nlohmann::json old_info = scene.info;
  // Starting from a copy keeps the keys that have no field here.
  nlohmann::json info = old_info;
  for (const auto& f : fields) {
    if (f.number) {
      // JSON has no way to write infinity or NaN, so such a number is stopped before anything is
      // saved.
      if (!std::isfinite(f.value)) {
        DebugLayer.add_text(f.key + " 必须是有限的数", "error");
        load_data();
        return false;
      }
      info[f.key] = f.value;
    } else {
      info[f.key] = f.text;
    }
  }
  auto refuse = [&](const std::string& why) {
    DebugLayer.add_text(why, "error");
    scene.info = old_info;
    load_data();
    return false;
  };

  fs::path old_dir = fs::path(scene.chart_folder()).lexically_normal();
  // A path with a trailing slash has an empty last part: "charts/12/" becomes "charts/12", so that
  // old_dir names the folder itself.
  if (old_dir.filename().empty()) old_dir = old_dir.parent_path();
  const std::string new_id = text_of(info, "id");
  const bool moving = new_id != text_of(old_info, "id");
  fs::path new_dir = old_dir;
  if (moving) {
    // The id names a folder inside charts/: a plain name, never another chart's folder.
    if (!core::is_plain_file_name(new_id)) return refuse("谱面ID不能用作文件夹名: " + new_id);
    new_dir = fs::path(Path.charts_dir()) / new_id;
    if (present(new_dir)) return refuse("已有同名谱面文件夹，ID不能改为: " + new_id);
  }

  // New file names: plain, never one of our own files or another of the three, and a new
  // chart file name never an existing file.
  struct Rename {
    std::string from, to;
  };
  // Renames are only collected here, so a refusal for a later key finds no file moved yet.
  std::vector<Rename> renames;
  for (const char* key : kFileKeys) {
    std::string from = text_of(old_info, key), to = text_of(info, key);
    if (from == to) continue;
    if (!core::is_plain_file_name(to) || to == "data.json" || to == ".editor")
      return refuse(std::string(key) + " 不能改为: " + to);
    for (const char* other : kFileKeys)
      if (other != key && text_of(info, other) == to)
        return refuse(std::string(key) + " 与 " + other + " 不能同名: " + to);
    bool target_exists = present(old_dir / to);
    if (std::string(key) == "chart" && target_exists)
      return refuse("已有同名文件，谱面文件不能改为: " + to);
    // A song or picture that is already there is simply used; the old file stays.
    if (!target_exists && present(old_dir / from)) renames.push_back({from, to});
  }

  std::string error;
  // Written into the old folder, since the move comes last and takes the file along. A failure at
  // this point leaves no rename to undo.
  if (!core::write_file_atomic((old_dir / "data.json").string(), core::dump_json(info), &error))
    return refuse("data.json 保存失败: " + error);
  auto restore_info = [&] {
    core::write_file_atomic((old_dir / "data.json").string(), core::dump_json(old_info));
  };

  std::error_code ec;
  std::vector<Rename> done;
  for (const auto& r : renames) {
    fs::rename(old_dir / r.from, old_dir / r.to, ec);
    if (ec) {
      // Undone in reverse order, so that each step meets the folder as its own rename left it.
      for (auto it = done.rbegin(); it != done.rend(); ++it)
        fs::rename(old_dir / it->to, old_dir / it->from, ec);
      restore_info();
      return refuse("无法重命名 " + r.from + ": " + ec.message());
    }
    done.push_back(r);
  }

  if (moving) {
    // One rename moves the folder with everything in it, sub-folders and hidden files too; it
    // either happens whole or not at all.
    fs::rename(old_dir, new_dir, ec);
    if (ec) {
      // A separate error code keeps the reason for the failed move, which the message below still
      // needs.
      std::error_code ec2;
      for (auto it = done.rbegin(); it != done.rend(); ++it)
        fs::rename(old_dir / it->to, old_dir / it->from, ec2);
      restore_info();
      return refuse("无法移动谱面文件夹到 " + new_dir.string() + ": " + ec.message());
    }
    Path.current_chart = new_dir.string();
    DebugLayer.add_text("注意：文件路径发生了改变，文件已移动");
  }

  scene.info = info;
  auto off = info.find("offset");
  // The scene keeps the offset as a number of its own beside info, so both must be updated.
  if (off != info.end() && off->is_number()) scene.offset = off->get<double>();
  if (reloaded) reloaded(text_of(info, "song") != text_of(old_info, "song"));
  return true;
}

}  // namespace editor
