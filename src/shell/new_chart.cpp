/*
 * Turns a filled-in form into a chart folder: the form and its two source files are checked first,
 * then the folder is made and data.json, the song, the picture, the chart and .editor are written
 * in that order. Each failed check returns at once with its own message. The folder has to be
 * created by this very call, because a failed write later deletes it whole.
 */
#include "shell/new_chart.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/files.h"
#include "core/chart_file.h"
#include "shell/file_format.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace shell {

namespace {

// The error_code overload turns a failed lookup into false instead of an exception. Directories
// count as false too.
bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// ok stays false and folder stays empty in the result. The missing-file checks pass an empty type
// in place of "error".
NewChartResult fail(std::string message, std::string type = "error") {
  NewChartResult r;
  r.message = std::move(message);
  r.type = std::move(type);
  return r;
}

}  // namespace

NewChartResult create_chart(const NewChartForm& form, const std::string& charts_dir) {
  if (form.name.empty()) return fail("名称不可为空");
  if (form.id.empty()) return fail("ID不可为空");
  if (!is_file(form.song_path)) return fail("找不到文件: " + form.song_path, "");
  if (!is_file(form.illustration_path)) return fail("找不到文件: " + form.illustration_path, "");
  // The ID becomes a folder name: a separator or ".." would write outside charts/.
  if (!base::is_plain_name(form.id)) return fail("ID不能包含 / 或 \\，也不能是 . 或 ..");

  std::string folder = charts_dir + form.id;
  std::error_code ec;
  // symlink_status looks at the link itself, so even a link whose target is gone counts as a taken
  // ID.
  if (fs::exists(fs::symlink_status(folder, ec)))
    return fail("已有ID为 " + form.id + " 的谱面，请换一个ID");

  std::string song_ext = detect_file_format(form.song_path);
  std::string pic_ext = detect_file_format(form.illustration_path);
  // An unknown type would name both copies ID.未知格式, the picture replacing the song; a song
  // that is a picture (or the other way round) would do the same with a known type.
  static const char* const songs[] = {"wav", "mp3", "ogg", "flac"};
  // The two lists must share no entry: both copies are named after the ID, so only the extension
  // keeps them apart.
  static const char* const pictures[] = {"png", "jpg", "gif", "webp", "bmp"};
  auto one_of = [](const std::string& ext, const auto& list) {
    return std::find(std::begin(list), std::end(list), ext) != std::end(list);
  };
  if (song_ext.empty()) return fail("无法读取歌曲文件: " + form.song_path);
  if (!one_of(song_ext, songs))
    return fail("歌曲文件的格式无法识别（" + song_ext + "）: " + form.song_path);
  if (pic_ext.empty()) return fail("无法读取曲绘文件: " + form.illustration_path);
  if (!one_of(pic_ext, pictures))
    return fail("曲绘文件的格式无法识别（" + pic_ext + "）: " + form.illustration_path);

  // create_directories returns false for a folder that already exists, so only ec is tested for
  // it. For the chart folder a false return is a failure as well, since it means someone else made
  // the folder after the check above.
  fs::create_directories(charts_dir, ec);
  if (ec || !fs::create_directory(folder, ec) || ec)
    return fail("无法创建谱面文件夹: " + folder + (ec ? ": " + ec.message() : ""));

  json data = core::data_template();
  data["name"] = form.name;
  data["id"] = form.id;
  // The detected type names the copy, whatever the source file was called: ID "abc" with type
  // "mp3" gives abc.mp3.
  data["song"] = form.id + "." + song_ext;
  data["illustration"] = form.id + "." + pic_ext;
  data["chart"] = form.id + ".json";
  nlohmann::json chart = core::new_chart_template();
  // Tempo and offset are taken together or not at all: with bpm 0 an offset of 250 is ignored and
  // the template keeps both of its values. JSON has no number for NaN or infinity.
  if (form.bpm > 0 && std::isfinite(form.bpm) && std::isfinite(form.offset_ms)) {
    chart["bpm_list"][0][1] = form.bpm;
    data["offset"] = form.offset_ms;
  }

  std::string error;
  std::string dir = folder + "/";
  auto copy = [&](const std::string& src, const std::string& name) {
    if (base::copy_file_atomic(src, dir + name, &error)) return true;
    error = "无法复制 " + src + " 到 " + dir + name + ": " + error;
    return false;
  };
  // The chain stops at the first failure, so error describes that step and later files are not
  // attempted.
  bool ok = base::write_file_atomic(dir + "data.json", core::dump_json(data), &error) &&
            copy(form.song_path, data["song"].get<std::string>()) &&
            copy(form.illustration_path, data["illustration"].get<std::string>()) &&
            base::write_file_atomic(dir + data["chart"].get<std::string>(), core::dump_json(chart),
                                    &error) &&
            base::write_file_atomic(dir + ".editor", core::dump_json(core::editor_data_template()),
                                    &error);
  if (!ok) {
    // The folder is ours (it did not exist before), so a half-made chart goes entirely.
    std::error_code ignore;
    // A failed removal is ignored so that the user sees the error that caused it.
    fs::remove_all(folder, ignore);
    return fail("创建谱面失败: " + error);
  }
  NewChartResult r;
  r.ok = true;
  r.message = "已创建谱面: " + form.name;
  r.folder = folder;
  return r;
}

}  // namespace shell
