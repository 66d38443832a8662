// The skin page driven headless: open it from the page strip, import a skin archive through the
// chooser, use it, and find it saved in options.cfg.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/images.h"
#include "platform/zip_archive.h"
#include "shell/shell_screen.h"
#include "support/headless_app.h"

namespace fs = std::filesystem;

namespace {

struct SkinGui : hfix::HeadlessApp {
  shell::ShellScreen* screen = nullptr;

  SkinGui() {
    start({.width = 960, .height = 600, .fixed_dt = 1.0 / 20});
    auto s = std::make_unique<shell::ShellScreen>(true);
    screen = s.get();
    app.set_screen(std::move(s));
    drive.frames(2);
  }

  shell::LibraryScreen& library() { return screen->shell().library(); }
};

// A skin archive with real pictures: 100 px wide notes, so they preview at scale 2.
std::string make_skin_zip(const fs::path& work, const std::string& name) {
  fs::create_directories(work);
  platform::ZipWriter zip;
  std::string path = (work / name).string();
  EXPECT_TRUE(zip.open(path));
  for (std::string kind : {"tap", "hold", "flick", "drag"}) {
    for (std::string suffix : {"", "m"}) {
      auto s = platform::make_surface(100, kind == "hold" ? 160 : 30);
      SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 90, 200, 255, 255));
      std::string png = (work / (kind + suffix + ".png")).string();
      EXPECT_TRUE(platform::write_png(s.get(), png));
      EXPECT_TRUE(zip.add_file(kind + suffix + ".png", png));
    }
  }
  EXPECT_TRUE(zip.add("data.json", R"({"name": "霓虹", "author": "测试", "effect_grid": [1, 1],
                                        "hold_atlas": [20, 20], "hold_atlas_mh": [20, 20]})"));
  EXPECT_TRUE(zip.commit());
  return path;
}

}  // namespace

TEST(SkinGui, ImportAndUseASkinFromThePage) {
  SkinGui g;
  std::string zip = make_skin_zip(g.dir.path / "root", "neon.zip");
  ASSERT_TRUE(g.tap("皮肤"));
  g.drive.advance(0.4);
  const auto& cards = g.library().skins.cards();
  ASSERT_EQ(cards.size(), 1u);  // the built-in pack
  EXPECT_TRUE(g.library().skins.is_current(0));
  EXPECT_FALSE(shell::ui::rects("使用中##0").empty());

  ASSERT_TRUE(g.tap("导入皮肤"));
  auto& chooser = g.screen->shell().chooser();
  ASSERT_TRUE(chooser.is_open());
  EXPECT_EQ(chooser.title(), "选择皮肤文件");
  EXPECT_EQ(chooser.dir() + "/", Path.storage_root);
  ASSERT_TRUE(g.tap("##typed"));
  g.drive.text("neon.zip");
  g.drive.key_tap(SDL_SCANCODE_RETURN);
  g.drive.flush();
  g.drive.frames(1);
  ASSERT_TRUE(g.tap("确定"));
  EXPECT_FALSE(chooser.is_open());
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1].folder, Path.skins_dir() + "neon/");
  EXPECT_EQ(cards[1].name, "霓虹");
  EXPECT_DOUBLE_EQ(cards[1].kinds[1].scale, 2.0);
  EXPECT_EQ(DebugLayer.all.front().text, "导入了neon.zip喵~");

  // The new card lies below the fold: drag the list up to reach it.
  g.drive.drag(600, 450, 600, 150, 10);
  g.drive.flush();
  g.drive.frames(30);  // a tap on a list still gliding only stops it
  ASSERT_TRUE(g.tap("使用##1"));
  EXPECT_EQ(Skins.current_res_pack, Path.skins_dir() + "neon/");
  EXPECT_DOUBLE_EQ(Skins.base_size[1], 2.0);
  // Written to the file at once: a fresh read of it finds the new skin.
  core::OptionService saved;
  saved.set_file_path(Path.options_file());
  ASSERT_TRUE(saved.load_file());
  EXPECT_EQ(saved.get_text("extra", "current_skin", ""), Path.skins_dir() + "neon/");
  g.drive.frames(1);
  EXPECT_FALSE(shell::ui::rects("使用中##1").empty());
  EXPECT_FALSE(shell::ui::rects("使用##0").empty());
}

TEST(SkinGui, ImportResultStaysOnTopOfTheCardWarnings) {
  SkinGui g;
  const fs::path work = g.dir.path / "root";
  fs::create_directories(work);
  platform::ZipWriter zip;
  std::string path = (work / "bare.zip").string();
  ASSERT_TRUE(zip.open(path));
  ASSERT_TRUE(zip.add("data.json", R"({"name": "空", "author": "测试"})"));
  ASSERT_TRUE(zip.commit());
  ASSERT_TRUE(g.tap("皮肤"));
  g.drive.advance(0.4);
  DebugLayer.all.clear();
  g.library().skins.import_files({path});
  ASSERT_EQ(g.library().skins.cards().size(), 2u);
  // The pack lacks all eight pictures: one line says so, and the import's result is newest.
  ASSERT_EQ(DebugLayer.all.size(), 2u);
  EXPECT_EQ(DebugLayer.all.front().text, "导入了bare.zip喵~");
  EXPECT_NE(DebugLayer.all.back().text.find("（8张）"), std::string::npos);
}
