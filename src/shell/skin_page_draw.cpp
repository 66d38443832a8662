// The skin page drawn with ImGui: one full-width card per skin, its previews at the note sizes
// the skin gives (every note 200 units wide, holds 400 units tall), the current card in gold.
#include <algorithm>
#include <map>

#include "core/paths.h"
#include "platform/fonts.h"
#include "play/mixer_audio.h"
#include "shell/shell_app.h"
#include "shell/skin_page.h"
#include "shell/ui.h"

namespace shell {

namespace {

const bool kTexts = platform::fonts::add_display_text(
    "皮肤使用中作者: 内置已导入导入皮肤导出皮肤模板无法使用，缺少data.json读取选择皮肤文件"
    "的贴图无法加载_multiple导入了喵~请导入皮肤而不是谱面喵～不符合文件格式导不了！！！"
    "皮肤模板已被复制到复制失败：文件夹已存在，已导入为中有个文件的路径不安全，已跳过"
    "普通多押模板会复制到");

// Textures of the preview pictures, made on the main thread when first drawn. Keyed by the
// picture, checked against a weak pointer so a freed picture's reused address never matches.
struct CachedTexture {
  std::weak_ptr<const play::Picture> picture;
  Texture texture;
};
std::map<const play::Picture*, CachedTexture>& texture_cache() {
  static std::map<const play::Picture*, CachedTexture> cache;
  return cache;
}

Texture texture_of(const play::PictureRef& pic) {
  if (!pic || !pic->data || !services().make_texture) return {};
  auto& cache = texture_cache();
  auto it = cache.find(pic.get());
  if (it != cache.end() && it->second.picture.lock() == pic) return it->second.texture;
  Texture t = services().make_texture(pic->data);
  cache[pic.get()] = {pic, t};
  return t;
}

void sweep_textures() {
  auto& cache = texture_cache();
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.picture.expired() ? cache.erase(it) : std::next(it);
}

constexpr float kGap = 40;  // units between preview slots

float slot_width(const SkinKindPreview& k) {
  float w = 200;
  for (const auto& p : {k.normal, k.multiple})
    if (p) w = std::max(w, static_cast<float>(p->width * k.scale));
  return w;
}

// A note image centred at (cx, cy) in screen pixels, k pixels per unit.
void draw_note(ImDrawList* dl, const play::PictureRef& pic, double s, float cx, float cy, float k) {
  Texture t = texture_of(pic);
  if (!t || !pic) return;
  float w = static_cast<float>(pic->width * s) * k, h = static_cast<float>(pic->height * s) * k;
  dl->AddImage(t.id, ImVec2(cx - w / 2, cy - h / 2), ImVec2(cx + w / 2, cy + h / 2));
}

void draw_hold(ImDrawList* dl, const play::PictureRef& pic, const HoldPreview& hold, float cx,
               float cy, float k) {
  Texture t = texture_of(pic);
  if (!t || !pic || pic->height <= 0) return;
  const float ih = static_cast<float>(pic->height);
  // The body first, a pixel longer at both ends, so the tail and head drawn over it leave no
  // seam where bands meet between two pixel rows.
  for (const HoldBand* b : {&hold.body, &hold.tail, &hold.head}) {
    if (b->row1 <= b->row0 || b->height() <= 0) continue;
    const float grow = b == &hold.body ? 1.f : 0.f;
    float w = static_cast<float>(pic->width * b->scale_x) * k;
    ImVec2 a(cx - w / 2, cy + static_cast<float>(b->top()) * k - grow);
    ImVec2 z(cx + w / 2, cy + static_cast<float>(b->bottom()) * k + grow);
    dl->AddImage(t.id, a, z, ImVec2(0, static_cast<float>(b->row0) / ih),
                 ImVec2(1, static_cast<float>(b->row1) / ih));
  }
}

void draw_preview(const SkinCard& card, ImVec2 p0, ImVec2 size) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float s = ui::scale();
  dl->AddRectFilled(p0, ImVec2(p0.x + size.x, p0.y + size.y), IM_COL32(20, 22, 32, 255), 6 * s);
  if (!card.has_data) {
    const char* none = "无法使用，缺少data.json";
    ImVec2 ts = ImGui::CalcTextSize(none);
    dl->AddText(ImVec2(p0.x + (size.x - ts.x) / 2, p0.y + (size.y - ts.y) / 2),
                IM_COL32(255, 120, 90, 255), none);
    return;
  }
  // Slots: tap, flick, drag (normal then multi-hit), then the two holds.
  const int order[] = {1, 3, 4, 2};
  float total = 0;
  for (int kind : order) total += 2 * (slot_width(card.kinds[kind]) + kGap);
  const float k = std::min(size.y / 470.f, size.x / std::max(total, 1.f));
  float x = p0.x + (size.x - total * k) / 2;
  const float cy = p0.y + size.y / 2;
  dl->PushClipRect(p0, ImVec2(p0.x + size.x, p0.y + size.y), true);
  for (int kind : order) {
    const SkinKindPreview& kp = card.kinds[kind];
    const float slot = (slot_width(kp) + kGap) * k;
    for (int m = 0; m < 2; ++m) {
      float cx = x + slot / 2;
      const play::PictureRef& pic = m ? kp.multiple : kp.normal;
      if (kind == 2)
        draw_hold(dl, pic, m ? card.holds.multiple : card.holds.normal, cx, cy, k);
      else
        draw_note(dl, pic, kp.scale, cx, cy, k);
      x += slot;
    }
  }
  dl->PopClipRect();
}

void draw_card(SkinPage& page, std::size_t i, float height, std::size_t* use) {
  const SkinCard& card = page.cards()[i];
  const float s = ui::scale();
  const bool current = page.is_current(i);
  ui::Id id(static_cast<int>(i));
  ui::StyleColor border(ImGuiCol_Border,
                        current ? IM_COL32(250, 234, 182, 255) : IM_COL32(60, 66, 84, 255));
  ui::StyleVar bw(ImGuiStyleVar_ChildBorderSize, current ? 3 * s : 1 * s);
  ImGui::BeginChild("card", ImVec2(0, height), true, ImGuiWindowFlags_NoScrollbar);
  ImVec2 p0 = ImGui::GetCursorScreenPos();
  const float inner_h = height - 2 * ImGui::GetStyle().WindowPadding.y;
  const float left_w = 280 * s;
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + left_w);
  {
    ui::TextScale big(1.25f);
    if (card.has_data) {
      ImGui::TextUnformatted(card.name.c_str());
    } else {
      // Nothing to name it by but its folder.
      std::string folder = card.folder.substr(0, card.folder.size() - 1);
      ImGui::TextDisabled("%s", folder.substr(folder.rfind('/') + 1).c_str());
    }
  }
  if (card.has_data) ImGui::TextDisabled("作者: %s", card.author.c_str());
  ImGui::TextDisabled("%s", card.builtin ? "内置" : "已导入");
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(ImVec2(p0.x, p0.y + inner_h - ui::button_height()));
  std::string label = std::string(current ? "使用中" : "使用") + "##" + std::to_string(i);
  {
    ui::StyleColor gold(ImGuiCol_Button,
                        current ? IM_COL32(250, 234, 182, 230) : IM_COL32(56, 64, 86, 255));
    gold.push(ImGuiCol_Text, current ? IM_COL32(20, 20, 30, 255) : IM_COL32(255, 255, 255, 255));
    if (ui::button(label.c_str(), 200 * s)) *use = i;
  }
  const float px = p0.x + left_w + 18 * s;
  draw_preview(card, ImVec2(px, p0.y),
               ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() -
                          ImGui::GetStyle().WindowPadding.x - px,
                      inner_h));
  ImGui::EndChild();
}

}  // namespace

void draw_skin_page(SkinPage& page, ShellApp& app) {
  (void)kTexts;
  if (!page.media.load_image) page.media = play::platform_media();
  if (!page.choose_files)
    page.choose_files = [&app](const std::string& title,
                               std::function<void(std::vector<std::string>)> answer) {
      app.choose(FileChooser::Mode::Files, title, std::move(answer));
    };
  if (!page.loaded()) page.load_cards();
  sweep_textures();
  const float s = ui::scale();
  const float footer = ui::button_height() + ImGui::GetStyle().ItemSpacing.y;
  const float card_h = 250 * s;
  std::size_t use = SIZE_MAX;
  ImGui::BeginChild("skins", ImVec2(0, -footer), false);
  if (page.cards().empty()) ui::text_wrapped("没有可用的皮肤。");
  for (std::size_t i = 0; i < page.cards().size(); ++i) draw_card(page, i, card_h, &use);
  ui::touch_scroll();
  ImGui::EndChild();
  float bw = 220 * s;
  ImGui::TextDisabled("模板会复制到 %s", Path.storage_root.c_str());
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 2 * bw - ImGui::GetStyle().ItemSpacing.x);
  if (ui::button("导入皮肤", bw)) page.import_skin();
  ImGui::SameLine();
  if (ui::button("导出皮肤模板", bw)) page.export_ex();
  // After drawing: loading a skin may take a moment and replaces the tables the cards point to.
  if (use != SIZE_MAX) page.use(use);
}

}  // namespace shell
