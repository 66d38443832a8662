/*
 * Binds the package operations to the running program. Functions that touch files take their
 * folders from the global Path through env_from_path() and send their messages to DebugLayer, then
 * forward to the functions that do the work and hand back their result unchanged.
 */
#include "core/messages.h"
#include "core/paths.h"
#include "packages/packages.h"

namespace packages {

// The lambda captures nothing, so the sink may be kept after this call returns.
MessageSink debug_layer_sink() {
  return [](const std::string& text, const std::string& type) { DebugLayer.add_text(text, type); };
}

ExportResult export_current_chart(const std::string& enter_path, int format, bool replace) {
  return export_chart(env_from_path(), Path.current_chart, enter_path, format, debug_layer_sink(),
                      replace);
}

std::string get_info_txt(const core::InfoList& info) {
  return core::ChartConverter::get_info_txt(info);
}

std::vector<ImportResult> import_chart_files(const std::vector<std::string>& files,
                                             const Progress& progress) {
  return import_packages(env_from_path(), files, debug_layer_sink(), progress);
}

std::size_t fix_all(const Progress& progress) {
  return fix_file(env_from_path(), debug_layer_sink(), progress);
}

std::vector<SkinImportResult> import_skin_files(const std::vector<std::string>& files,
                                                const Progress& progress) {
  return import_skins(env_from_path(), files, debug_layer_sink(), progress);
}

bool export_skin_template() { return export_ex(env_from_path(), debug_layer_sink()); }

}  // namespace packages
