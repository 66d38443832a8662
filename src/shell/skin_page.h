#pragma once
// The skin page of the library: one card per skin folder (built-in ones first, then the imported
// ones), with its name, author and a preview of the four note kinds, the use action, skin import
// and the template export. No drawing here: skin_page_draw.cpp shows what this computes.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "play/skin.h"

namespace shell {

// One horizontal band of a hold image placed in the preview. Preview units: 200 wide per note,
// the hold spans y = -200 (top) to 200 (bottom), y growing downward.
struct HoldBand {
  double row0 = 0, row1 = 0;  // image rows, top to bottom
  double center_y = 0;
  double scale_x = 1, scale_y = 1;
  double height() const { return (row1 - row0) * scale_y; }
  double top() const { return center_y - height() / 2; }
  double bottom() const { return center_y + height() / 2; }
};

struct HoldPreview {
  HoldBand tail, body, head;
};

// Hold previews from the image heights, their cuts [tail, head] and the preview scale s.
// Cuts are kept inside their image and a band with no rows gets no stretch, so odd cuts never
// give a non-finite size.
struct HoldPreviews {
  HoldPreview normal, multiple;
};
HoldPreviews assemble_holds(double h, play::HoldCuts a, double hm, play::HoldCuts b, double s);

struct SkinKindPreview {
  play::PictureRef normal, multiple;  // the default pack's when the skin's own failed
  double scale = 1;                   // 200 / normal width, for both images
  bool normal_fallback = false, multiple_fallback = false;
};

struct SkinCard {
  std::string folder;  // the listed folder, ends with "/"
  std::string path;    // what use() selects: the default pack until data.json was read
  std::string name = "Unknown", author = "Unknown";
  bool has_data = false;
  bool builtin = false;
  std::array<SkinKindPreview, 5> kinds{};  // by note kind number 1..4
  play::HoldCuts hold_cuts{}, hold_cuts_mh{};
  HoldPreviews holds{};
};

class SkinPage {
 public:
  // Image decoding for the previews and the loader's media for use(); the app hands the platform
  // decoders, tests hand fakes.
  play::SkinMedia media;
  // Opens the file chooser for several files; the answer is empty when it was cancelled.
  std::function<void(const std::string& title, std::function<void(std::vector<std::string>)>)>
      choose_files;

  // The cards of every skin folder, built-in ones first, each place in name order.
  void load_cards();
  bool loaded() const { return loaded_; }
  // The next draw lists the folders again (the library was rebuilt).
  void unload() { loaded_ = false; }
  const std::vector<SkinCard>& cards() const { return cards_; }
  // Fills a card from the skin folder at path, reporting what it cannot show.
  SkinCard load_texture(const std::string& path) const;

  // Makes card i the current skin through the loader, which also saves it in the settings.
  bool use(std::size_t i);
  bool is_current(std::size_t i) const;

  // The import button: the chooser, then import_files with its answer.
  void import_skin();
  void import_files(const std::vector<std::string>& files);
  // The template button.
  bool export_ex();

 private:
  std::vector<SkinCard> cards_;
  bool loaded_ = false;
};

class ShellApp;
// The page inside the library's page area; loads the cards on first show.
void draw_skin_page(SkinPage& page, ShellApp& app);

}  // namespace shell
