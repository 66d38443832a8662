/*
 * Sets up what playing a chart relies on, working through the shared Option, Path, Skins and
 * DebugLayer objects. Settings are loaded first because the skin's name comes from them. Problems
 * are reported as messages, and the later steps still run.
 */
#include "play/runtime.h"

#include "audio_aids/output_latency.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/fonts.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"
#include "play/skin.h"
#include "play/test_chart.h"

namespace play {

bool load_saved_skin(bool remember) {
  const std::string saved = Option.get_text("extra", "current_skin", Skins.default_pack());
  // An empty setting counts as the default pack.
  Skins.current_res_pack = saved.empty() ? Skins.default_pack() : saved;
  SkinResult r = Skins.reload_skins(platform_media(), remember);
  if (r.ok) return true;
  // The fallback is tried only if another pack failed; loading the default twice would just fail
  // again.
  if (Skins.current_res_pack != Skins.default_pack()) {
    DebugLayer.add_text("皮肤无法使用, 已换回默认皮肤: " + r.error, "warn");
    Skins.current_res_pack = Skins.default_pack();
    r = Skins.reload_skins(platform_media(), remember);
  }
  if (!r.ok) DebugLayer.add_text("默认皮肤读取失败: " + r.error, "error");
  return r.ok;
}

void prepare_play_runtime() {
  Option.load_file();
  if (!Path.check_dir("charts") || !Path.check_dir("skins"))
    DebugLayer.add_text("无法创建数据文件夹: " + Path.file_path, "error");
  std::string error;
  if (!ensure_test_chart(&error)) DebugLayer.add_text("无法复制示例谱面: " + error, "error");
  load_saved_skin();
}

void register_chart_texts(const std::string& chart_dir) {
  auto text = core::read_file(chart_dir + "/data.json");
  if (!text) return;
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception, and is_object() then turns it away.
  nlohmann::json info = nlohmann::json::parse(*text, nullptr, false);
  if (!info.is_object()) return;
  for (const char* key : {"name", "level"}) {
    auto it = info.find(key);
    if (it != info.end() && it->is_string())
      platform::fonts::add_display_text(it->get<std::string>());
  }
}

void use_device_audio() {
  const platform::AudioStatus& status = platform::audio().start();
  if (!status.message.empty()) DebugLayer.add_text(status.message, "warn");
  // The latency calibrated for this device, read as each screen opens.
  set_default_audio([] {
    const std::string& device = platform::audio().status().device_name;
    return mixer_play_audio(platform::audio().mixer(),
                            audio_aids::output_latency_ms(device) / 1000);
  });
}

}  // namespace play
