/*
 * Draws the tutorial and credits sub-screens as full-display windows and supplies the shell's
 * characters for the font atlas. Each gui call advances its scene first and returns while the
 * scene is hidden; otherwise begin_scene opens the window, a list on the left chooses what the
 * right pane shows, and end_scene closes it. A tutorial section is split into items when it is
 * loaded, so drawing a frame only walks the stored items.
 */
#include <algorithm>

#include "core/paths.h"
#include "platform/fonts.h"
#include "shell/shell_app.h"
#include "shell/ui.h"

namespace shell {

namespace {

// Opens a sub-screen window slid by x (in units of 1/100 of... the scene's own offset) and faded.
bool begin_scene(const char* name, const CustomScene& scene) {
  ImGuiIO& io = ImGui::GetIO();
  float x = scene.x() * ui::scale();
  ImGui::SetNextWindowPos(ImVec2(x, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::SetNextWindowBgAlpha(1.f);  // the library's tabs must not show through
  // Pushed before Begin so the window's background fades with its content. It stays pushed until
  // end_scene, so the two must be called in pairs, even when Begin returns false.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::max(0.f, scene.opacity()));
  bool open = ImGui::Begin(
      name, nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  return open;
}

void end_scene() {
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace

// The first section opens at once; with no sections found, the shown name and items stay as they
// were.
void TutorialScene::load_list() {
  sections_ = list_tutorials(Path.assets_dir + "texts/tutorials/");
  for (const auto& s : sections_) platform::fonts::request_text(s);
  if (!sections_.empty()) load_section(sections_.front());
}

void TutorialScene::load_section(const std::string& name) {
  shown_ = name;
  items_ = tutorial_items(split_nvot(Path.assets_dir + "texts/tutorials/" + name));
  std::string all = name;
  for (const auto& it : items_) all += it.text;
  platform::fonts::request_text(all);
}

void TutorialScene::gui(double dt) {
  advance(dt);
  if (!visible()) return;
  const float s = ui::scale();
  begin_scene("##tutorials", *this);
  if (ui::button("返回", 200 * s)) close();
  ImGui::SameLine();
  ImGui::TextUnformatted("教程");
  // 360 units wide, but at most 30% of the row: at scale 1 with 1000 px free the column gets 300.
  float col_w = std::min(360 * s, ImGui::GetContentRegionAvail().x * 0.3f);
  ImGui::BeginChild("sections", ImVec2(col_w, 0), true);
  for (const auto& name : sections_) {
    float inner = ImGui::GetContentRegionAvail().x;
    float pad = ImGui::GetStyle().FramePadding.x * 2;
    std::string caption = cut_caption(name, [&](const std::string& t) {
      return ImGui::CalcTextSize(t.c_str()).x + pad <= inner;
    });
    // The ID comes from the full name, so two names cut to the same caption remain separate
    // buttons.
    ui::Id id(name.c_str());
    bool on = name == shown_;
    ui::StyleColor col(ImGuiCol_Button,
                       on ? IM_COL32(90, 100, 130, 255) : IM_COL32(40, 46, 62, 255));
    // load_section leaves sections_ alone, so the name this loop refers to stays valid during the
    // call.
    if (ui::button(caption.c_str(), -1)) load_section(name);
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("content", ImVec2(0, 0), true);
  float base = ImGui::GetFontSize() / std::max(0.01f, ImGui::GetCurrentContext() ? 1.f : 1.f);
  for (const auto& it : items_) {
    // A font_size of 42 gives a scale of 1.5, and the scale ends with this branch, before the next
    // item.
    if (it.kind == TutorialItem::kText) {
      // Sizes in the files are in phone pixels at a 28 px body size.
      ui::TextScale size(std::max(0.f, it.font_size / 28.f));
      ui::text_wrapped(it.text);
    } else {
      Texture tex = services().texture ? services().texture(Path.assets_dir + "images/" + it.text)
                                       : Texture{};
      float w = ImGui::GetContentRegionAvail().x;
      float h = std::max(500 * s, 0.f);
      if (tex && tex.width > 0 && tex.height > 0) {
        // The smaller ratio fits the picture inside the box and keeps its shape: 500x1000 in
        // 800x500 gives 0.5, so 250x500, moved right by 275 to centre it.
        float k = std::min(w / tex.width, h / tex.height);
        float iw = tex.width * k, ih = tex.height * k;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - iw) / 2);
        ImGui::Image(tex.id, ImVec2(iw, ih));
      } else {
        // A picture that cannot be shown still takes its space.
        ImGui::Dummy(ImVec2(w, h));
      }
    }
  }
  (void)base;
  ui::touch_scroll();
  ImGui::EndChild();
  end_scene();
}

void CreditsScene::gui(double dt) {
  advance(dt);
  if (!visible()) return;
  const float s = ui::scale();
  begin_scene("##credits", *this);
  if (ui::button("返回", 200 * s)) close();
  ImGui::SameLine();
  ImGui::TextUnformatted("致谢");
  float col_w = std::min(520 * s, ImGui::GetContentRegionAvail().x * 0.45f);
  ImGui::BeginChild("tree", ImVec2(col_w, 0), true);
  for (const auto& cat : credits()) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (selection.title == cat.name) flags |= ImGuiTreeNodeFlags_Selected;
    bool open = ImGui::TreeNodeEx(cat.name.c_str(), flags);
    if (ImGui::IsItemClicked()) selection.select(cat.name);
    // A closed node has pushed nothing, so TreePop must be skipped with its entries.
    if (!open) continue;
    for (const auto& [name, desc] : cat.entries) {
      ui::Id id(name.c_str());
      if (ImGui::Selectable(name.c_str(), selection.title == name, 0,
                            ImVec2(0, ui::button_height() * 0.8f)))
        selection.select(name);
    }
    ImGui::TreePop();
  }
  ui::touch_scroll();
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("desc", ImVec2(0, 0), true);
  {
    ui::TextScale big(1.4f);
    ImGui::TextUnformatted(selection.title.c_str());
  }
  ImGui::Separator();
  ui::text_wrapped(selection.description);
  ImGui::EndChild();
  end_scene();
}

// The adjacent literals form one static string: the pointer stays valid for the whole run and must
// not be freed.
const char* display_texts() {
  return "谱面库新建谱面设置关于播放编辑导出更多删除复制导入修复名称作曲作谱作画选择文件"
         "歌曲曲绘无音频预览无图片预览创建谱面保存在暂停继续教程致谢返回上一级前往取消确定"
         "大小修改时间文件夹可多选空点击屏幕继续判定线编辑器与自动播放器数据目录设置文件"
         "确定要删除谱面？格式到路径或例如还没有页面一个用右下角的按钮包如果你的铺面消失了"
         "请进行转换不可为空找不到无法打开读取失败已有为的换能包含也是创建失败已创建个";
}

}  // namespace shell
