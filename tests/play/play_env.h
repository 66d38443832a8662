#pragma once
// A fresh run for play-screen tests: globals reset, a temporary data folder named after the
// test, the built-in assets and the default skin read from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "play/draw_render.h"
#include "play/skin.h"

namespace playtest {

inline std::filesystem::path fresh_play_env(const std::string& prefix) {
  namespace fs = std::filesystem;
  // The pid keeps runs of the same tests from two builds at once apart.
  fs::path tmp = fs::temp_directory_path() /
                 (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  Path.reset();
  Path.assets_dir = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
  Path.file_path = (tmp / "data").string() + "/";
  Option.reset();
  DebugLayer.reset();
  Skins.reset();
  play::SkinMedia media;
  media.load_image = [](const std::string& p) { return play::picture_from_file(p); };
  EXPECT_TRUE(Skins.reload_skins(media).ok);
  return tmp;
}

}  // namespace playtest
