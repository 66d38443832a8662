#include "platform/images.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("orvalith_images_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& n) const { return (path / n).string(); }
};

std::array<int, 4> pixel(SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Left half opaque red, right half half-transparent blue.
platform::SurfacePtr two_halves() {
  auto s = platform::make_surface(8, 4);
  SDL_Rect left{0, 0, 4, 4}, right{4, 0, 4, 4};
  SDL_FillRect(s.get(), &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  SDL_FillRect(s.get(), &right, SDL_MapRGBA(s->format, 0, 0, 255, 128));
  return s;
}

}  // namespace

TEST(Images, DecodesPngJpgBmpWebpToRgba) {
  TempDir dir;
  auto src = two_halves();
  std::string err;
  ASSERT_TRUE(platform::write_png(src.get(), dir / "a.png", &err)) << err;
  ASSERT_EQ(SDL_SaveBMP(src.get(), (dir / "a.bmp").c_str()), 0);
  ASSERT_EQ(IMG_SaveJPG(src.get(), (dir / "a.jpg").c_str(), 95), 0);
  struct Case {
    std::string path;
    bool alpha, exact;
  } cases[] = {
      {dir / "a.png", true, true},
      {dir / "a.bmp", false, true},
      {dir / "a.jpg", false, false},
      {std::string(ORVALITH_TEST_DATA) + "/platform/two_halves.webp", true, true},
  };
  for (const auto& c : cases) {
    auto s = platform::load_surface(c.path, &err);
    ASSERT_TRUE(s) << c.path << ": " << err;
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGBA32) << c.path;
    EXPECT_EQ(s->w, 8);
    EXPECT_EQ(s->h, 4);
    auto red = pixel(s.get(), 1, 1), blue = pixel(s.get(), 6, 2);
    int tol = c.exact ? 0 : 12;
    EXPECT_NEAR(red[0], 255, tol) << c.path;
    EXPECT_NEAR(red[2], 0, tol) << c.path;
    EXPECT_NEAR(blue[2], 255, tol + 2) << c.path;
    if (c.alpha) EXPECT_NEAR(blue[3], 128, 1) << c.path;
  }
}

TEST(Images, FailuresNameTheFile) {
  TempDir dir;
  std::ofstream(dir / "bad.png") << "garbage";
  std::string err;
  EXPECT_FALSE(platform::load_surface(dir / "missing.png", &err));
  EXPECT_NE(err.find("missing.png"), std::string::npos);
  EXPECT_FALSE(platform::load_surface(dir / "bad.png", &err));
  EXPECT_NE(err.find("bad.png"), std::string::npos);
  EXPECT_FALSE(platform::write_png(nullptr, dir / "x.png", &err));
  auto s = two_halves();
  EXPECT_FALSE(platform::write_png(s.get(), dir / "no/dir/x.png", &err));
  // No temporary left behind by the failed writes.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"bad.png"});
}

TEST(Images, WorkersDecodeAndTheCacheRemembersFailures) {
  TempDir dir;
  auto src = two_halves();
  ASSERT_TRUE(platform::write_png(src.get(), dir / "a.png"));
  // Decoding off the main thread, several at once.
  std::vector<platform::SurfacePtr> out(4);
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&, i] { out[i] = platform::load_surface(dir / "a.png"); });
  for (auto& t : ts) t.join();
  for (auto& s : out) ASSERT_TRUE(s);

  auto target = platform::make_surface(16, 16);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target.get());
  ASSERT_NE(r, nullptr);
  platform::register_renderer(r);
  {
    platform::TextureCache cache(r);
    auto t1 = cache.get(dir / "a.png");
    ASSERT_TRUE(t1 && *t1);
    EXPECT_EQ(t1->width, 8);
    EXPECT_EQ(cache.get(dir / "a.png"), t1);  // same texture
    std::string err;
    EXPECT_EQ(cache.get(dir / "none.png", &err), nullptr);
    ASSERT_TRUE(platform::write_png(src.get(), dir / "none.png"));
    EXPECT_EQ(cache.get(dir / "none.png"), nullptr);  // remembered until forgotten
    cache.forget(dir / "none.png");
    EXPECT_NE(cache.get(dir / "none.png"), nullptr);
    auto put = cache.put("worker:1", out[0].get());
    EXPECT_EQ(cache.get("worker:1"), put);
  }
  platform::unregister_renderer(r);
  SDL_DestroyRenderer(r);
}
