#pragma once
// What the shell needs from the rest of the program, wired by the app: the frame loop's queue of
// deferred calls, image decoding and textures, the song preview player, and the actions of other
// modules (play, edit, packages). An unset action hides its button.
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

struct Texture {
  ImTextureID id = nullptr;
  int width = 0, height = 0;
  std::shared_ptr<void> hold;  // keeps the texture alive
  explicit operator bool() const { return id != nullptr; }
};

struct SongPlayer {
  std::function<bool(const std::string& path)> load;  // stops the old song, false when refused
  std::function<void()> play_from_start;
  std::function<void()> stop;
  std::function<void(bool)> set_paused;
  std::function<void(double)> seek;
  std::function<double()> position;
  std::function<double()> length;
  std::function<bool()> ended;  // at the end this frame
  bool available() const { return static_cast<bool>(load); }
};

struct Services {
  // Safe from any thread; runs the call on the main thread after the frame's work.
  std::function<void(std::function<void()>)> post;
  // Marks background work that will post results (headless runs wait for it); may be empty.
  std::function<std::shared_ptr<void>()> begin_work;
  // Any thread: decodes an image file; null on failure.
  std::function<std::shared_ptr<void>(const std::string& path)> decode_image;
  // Main thread: a texture from what decode_image gave.
  std::function<Texture(std::shared_ptr<void> decoded)> make_texture;
  // Main thread: a built-in or other picture by path, cached (icons, tutorial images).
  std::function<Texture(const std::string& path)> texture;

  SongPlayer song;

  std::function<void(const std::string& chart_folder)> play_chart;
  std::function<void(const std::string& chart_folder)> edit_chart;
  // format 0 .nvo, 1 .pez; reports through the message list. Without replace an existing
  // target is left alone and its path returned, so the caller can ask first; "" otherwise.
  std::function<std::string(const std::string& chart_folder, const std::string& path, int format,
                            bool replace)>
      export_chart;
  // Returns the files that turned out to be skin packs, so the caller can offer the skin import.
  std::function<std::vector<std::string>(const std::vector<std::string>& files)> import_packages;
  // The repair converts one folder per frame, so each message shows as it comes.
  std::function<std::vector<std::string>()> repair_candidates;
  std::function<void(const std::string& folder)> repair_folder;
  std::function<bool(const std::string& url)> open_link;
  std::function<void()> quit;
};

Services& services();

}  // namespace shell
