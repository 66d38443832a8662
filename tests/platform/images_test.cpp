/*
 * Checks image decoding, PNG writing and the texture cache, mostly on files the tests write into a
 * temporary directory. two_halves supplies a small reference picture, and pixel reads decoded
 * bytes back for comparison. Beyond plain round trips, the tests cover missing and garbage files,
 * headers that claim huge sizes, a disk that fills up during a write, decoding on several threads,
 * and a cache that remembers failed loads.
 */
#include "platform/images.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// Owns a directory for the length of one test. The name depends only on the process id, so two
// objects alive at once in one process would share the directory and delete each other's files.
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

// Expects 4 bytes per pixel in R, G, B, A order and coordinates inside the surface. Rows are
// stepped by pitch because they may be padded: pixel (6, 2) starts at 2 * pitch + 24.
std::array<int, 4> pixel(SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Left half opaque red, right half half-transparent blue.
platform::SurfacePtr two_halves() {
  auto s = platform::make_surface(8, 4);
  SDL_Rect left{0, 0, 4, 4}, right{4, 0, 4, 4};
  // SDL_FillRect stores the value without blending, so the right half really holds alpha 128.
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
  // alpha says whether the blue half's 128 is checked, and exact whether colours get no tolerance.
  // JPEG has neither flag, since it is lossy and stores no alpha.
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
    // Both samples lie away from the colour edge at x = 4, where JPEG compression smears the
    // halves together.
    auto red = pixel(s.get(), 1, 1), blue = pixel(s.get(), 6, 2);
    int tol = c.exact ? 0 : 12;
    EXPECT_NEAR(red[0], 255, tol) << c.path;
    EXPECT_NEAR(red[2], 0, tol) << c.path;
    // Blue gets 2 extra levels even for exact formats, so 253 still passes there.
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
  // A null surface must come back as an ordinary failure.
  EXPECT_FALSE(platform::write_png(nullptr, dir / "x.png", &err));
  auto s = two_halves();
  EXPECT_FALSE(platform::write_png(s.get(), dir / "no/dir/x.png", &err));
  // No temporary left behind by the failed writes.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
  // bad.png was written by the test itself, so any other name would come from one of the two
  // failed writes.
  EXPECT_EQ(names, std::vector<std::string>{"bad.png"});
}

TEST(Images, RefusesHugeImagesFromTheHeaderBeforeDecoding) {
  TempDir dir;
  // Most significant byte first, as PNG stores numbers: 40000 is 0x9C40 and becomes 00 00 9C 40.
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
  // le16 keeps only the low 16 bits, so the two calls give the low half and then the high half.
  auto le32 = [&](uint32_t v) { return le16(v) + le16(v >> 16); };
  auto png = [&](uint32_t w, uint32_t h) {
    // The explicit length is needed because the literal contains zero bytes, and a plain C string
    // would end at the first one.
    std::string ihdr = be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
    // The parts add up to 74 bytes: 8 of signature, 21 of IHDR length, type and data, 4 zero bytes
    // in the checksum's place and 41 of padding.
    return std::string("\x89PNG\r\n\x1a\n", 8) + ihdr + be32(0) + std::string(41, '\0');
  };
  // The size sits behind an APP1 segment, as in a camera's file.
  std::string jpeg = std::string("\xFF\xD8\xFF\xE1", 4) + char(0) + char(6) + "Exif" +
                     std::string("\xFF\xC2\0\x11\x08", 5) + char(0xFD) + char(0xE8) + char(0xFD) +
                     char(0xE8) + std::string(20, '\0');
  // A small screen whose first frame claims more.
  std::string gif = "GIF89a" + le16(10) + le16(10) + std::string("\0\0\0", 3) +
                    std::string("\x21\xF9\x04\0\0\0\0\0", 8) + "," + le16(0) + le16(0) +
                    le16(60000) + le16(60000) + std::string(8, '\0');
  // The extended WebP header stores each canvas side minus one in 24 bits, so 29999 plus a zero
  // high byte means 30000.
  std::string webp = "RIFF" + le32(30) + "WEBPVP8X" + le32(10) + le32(0) + le16(29999) + char(0) +
                     le16(29999) + char(0) + std::string(8, '\0');
  // A negative BMP height marks rows stored from the top down. The size must come out as 100000,
  // not as a negative or wrapped number.
  std::string bmp = "BM" + std::string(12, '\0') + le32(40) + le32(100000) +
                    le32(uint32_t(-100000)) + std::string(40, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    long long w, h;
  } cases[] = {
      {"claims40k.png", png(40000, 40000), 40000, 40000},  // 74 bytes
      {"valid20k.png", png(20000, 20000), 20000, 20000},
      {"square16k.png", png(16384, 16384), 16384, 16384},  // each side allowed, the area not
      {"wide.png", png(100000, 1), 100000, 1},
      {"big.jpg", jpeg, 65000, 65000},
      {"frame.gif", gif, 60000, 60000},
      {"canvas.webp", webp, 30000, 30000},
      {"tall.bmp", bmp, 100000, 100000},
  };
  ASSERT_EQ(png(40000, 40000).size(), 74u);
  for (const auto& c : cases) {
    // Reading the header must succeed even for these sizes; the refusal is expected from the load
    // calls below.
    auto size = platform::image_header_size(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, c.w) << c.name;
    EXPECT_EQ(size->height, c.h) << c.name;
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    std::string err;
    EXPECT_FALSE(platform::load_surface(dir / c.name, &err)) << c.name;
    // These files hold no usable pixel data and would fail to decode anyway, so the message is
    // what shows that the size was the reason.
    EXPECT_NE(err.find("图片过大"), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.name), std::string::npos) << err;
    EXPECT_FALSE(platform::load_surface_from_memory(c.bytes.data(), c.bytes.size()));
  }
  // Real files of every format give their true size.
  auto src = two_halves();
  ASSERT_TRUE(platform::write_png(src.get(), dir / "a.png"));
  ASSERT_EQ(IMG_SaveJPG(src.get(), (dir / "a.jpg").c_str(), 95), 0);
  ASSERT_EQ(SDL_SaveBMP(src.get(), (dir / "a.bmp").c_str()), 0);
  for (std::string f : {dir / "a.png", dir / "a.jpg", dir / "a.bmp",
                        std::string(ORVALITH_TEST_DATA) + "/platform/two_halves.webp"}) {
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto size = platform::image_header_size(bytes.data(), bytes.size());
    ASSERT_TRUE(size) << f;
    EXPECT_EQ(size->width, 8) << f;
    EXPECT_EQ(size->height, 4) << f;
  }
}

TEST(Images, PngWriteOnAFullDiskFailsAndKeepsTheOldFile) {
  TempDir dir;
  auto small = two_halves();
  ASSERT_TRUE(platform::write_png(small.get(), dir / "shot.png"));
  auto before = fs::file_size(dir / "shot.png");
  // Noise does not compress, so the encoded picture is far beyond the limit below.
  auto big = platform::make_surface(256, 256);
  auto* px = static_cast<Uint8*>(big->pixels);
  // The fixed seed makes the same noise on every run. The raw picture is 256 * 256 * 4 = 262144
  // bytes, against a limit of 16384.
  std::mt19937 rng(7);
  for (int i = 0; i < big->pitch * big->h; ++i) px[i] = static_cast<Uint8>(rng());
  std::string err;
  {
    // Kept in its own block so that the guard is gone before the checks below use the disk.
    FullDiskAfter full(16 * 1024);
    EXPECT_FALSE(platform::write_png(big.get(), dir / "shot.png", &err));
  }
  EXPECT_NE(err.find("shot.png"), std::string::npos) << err;
  EXPECT_EQ(fs::file_size(dir / "shot.png"), before);
  // The equal file size alone would not prove the content; a decoded width of 8 shows it is still
  // the small picture.
  auto back = platform::load_surface(dir / "shot.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->w, 8);
  // A default-constructed directory_iterator is the end, so this counts entries: shot.png and no
  // leftover temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Images, WorkersDecodeAndTheCacheRemembersFailures) {
  TempDir dir;
  auto src = two_halves();
  ASSERT_TRUE(platform::write_png(src.get(), dir / "a.png"));
  // Decoding off the main thread, several at once.
  std::vector<platform::SurfacePtr> out(4);
  std::vector<std::thread> ts;
  // Each thread writes its own element of a vector that is already full size, so no lock is
  // needed. i is captured by value because the loop goes on changing it.
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&, i] { out[i] = platform::load_surface(dir / "a.png"); });
  for (auto& t : ts) t.join();
  for (auto& s : out) ASSERT_TRUE(s);

  auto target = platform::make_surface(16, 16);
  // The renderer draws into target's pixels, so target has to outlive it.
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target.get());
  ASSERT_NE(r, nullptr);
  platform::register_renderer(r);
  {
    // The inner scope destroys the cache while the renderer still exists. SDL_DestroyRenderer
    // frees the renderer's textures, so a cache that outlived it would hold dangling ones.
    platform::TextureCache cache(r);
    auto t1 = cache.get(dir / "a.png");
    ASSERT_TRUE(t1 && *t1);
    EXPECT_EQ(t1->width, 8);
    EXPECT_EQ(cache.get(dir / "a.png"), t1);  // same texture
    std::string err;
    EXPECT_EQ(cache.get(dir / "none.png", &err), nullptr);
    // The file is now present and valid, so the null on the next line can only be the remembered
    // failure.
    ASSERT_TRUE(platform::write_png(src.get(), dir / "none.png"));
    EXPECT_EQ(cache.get(dir / "none.png"), nullptr);  // remembered until forgotten
    cache.forget(dir / "none.png");
    EXPECT_NE(cache.get(dir / "none.png"), nullptr);
    // A key need not be a path: a surface decoded by a worker is stored under a made-up name and
    // found again by it.
    auto put = cache.put("worker:1", out[0].get());
    EXPECT_EQ(cache.get("worker:1"), put);
  }
  platform::unregister_renderer(r);
  SDL_DestroyRenderer(r);
}
