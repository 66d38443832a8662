// Any bytes as a package: import it as a chart and as a skin, repair the library. Nothing may be
// written outside the sandbox's data folder, and a refused package leaves no chart folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "packages/packages.h"

namespace fs = std::filesystem;

namespace {

// Made once per process, removed at exit (kept alive on purpose: static destructors run first).
const fs::path& base() {
  static const fs::path* p = [] {
    char tmpl[] = "/tmp/orvalith-fuzz-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    auto* path = new fs::path(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(base(), ec);
    });
    return path;
  }();
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path sandbox = base() / "sandbox";
  fs::remove_all(sandbox);
  fs::create_directories(sandbox / "data" / "charts");
  const std::string pkg = (base() / "input.pez").string();
  {
    std::ofstream f(pkg, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  packages::Env env{sandbox.string() + "/", sandbox.string() + "/data/", sandbox.string() + "/"};
  auto quiet = [](const std::string&, const std::string&) {};
  auto charts = packages::import_packages(env, {pkg}, quiet);
  if (!charts[0].ok && !fs::is_empty(sandbox / "data" / "charts")) std::abort();
  packages::import_skins(env, {pkg}, quiet);
  packages::fix_file(env, quiet);
  for (const auto& e : fs::directory_iterator(base())) {
    std::string n = e.path().filename().string();
    if (n != "sandbox" && n != "input.pez") std::abort();
  }
  for (const auto& e : fs::directory_iterator(sandbox))
    if (e.path().filename() != "data") std::abort();
  return 0;
}
