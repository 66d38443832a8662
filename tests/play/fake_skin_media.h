#pragma once
// Fake skin decoders for tests: an image file holds "WxH", a sound file any text; a missing
// file, or a file holding "broken", decodes to nothing.
#include <cstdio>
#include <memory>
#include <string>

#include "core/file_io.h"
#include "play/skin.h"

inline play::SkinMedia fake_skin_media() {
  play::SkinMedia m;
  m.load_image = [](const std::string& path) -> play::PictureRef {
    auto text = core::read_file(path);
    int w = 0, h = 0;
    if (!text || std::sscanf(text->c_str(), "%dx%d", &w, &h) != 2) return nullptr;
    auto p = std::make_shared<play::Picture>();
    p->width = w;
    p->height = h;
    p->path = path;
    return p;
  };
  m.load_sound = [](const std::string& path) -> play::SoundRef {
    auto text = core::read_file(path);
    if (!text || *text == "broken") return nullptr;
    auto s = std::make_shared<play::SoundClip>();
    s->path = path;
    return s;
  };
  return m;
}
