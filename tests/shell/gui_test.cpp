// The shell's screens driven headless through the frame loop: taps on controls found by their
// captions, typed text, and the files the actions leave in a temporary data directory.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/files.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/images.h"
#include "play/play_screen.h"
#include "shell/shell_screen.h"
#include "shell/ui.h"
#include "shell/video_export_popup.h"
#include "shell/widgets_draw.h"
#include "support/headless_app.h"

namespace fs = std::filesystem;
using platform::App;
using platform::HeadlessDriver;

namespace {

// Runs the app headless with a ShellScreen on it. The app owns that screen, so the raw pointer,
// and with it shell(), may be used just as long as the app still shows this screen; after a
// switch, ask the app for its screen instead.
struct Gui : hfix::HeadlessApp {
  shell::ShellScreen* screen = nullptr;

  // True lands directly in the library, false on the start-up screen. Two frames run before the
  // test body, because controls are found by the rectangles that drawing them has recorded.
  explicit Gui(bool skip_startup) {
    // A longer frame step: fewer frames for the same animated time.
    start({.width = 960, .height = 600, .fixed_dt = 1.0 / 20});
    shell::install_message_overlay(app);
    auto s = std::make_unique<shell::ShellScreen>(skip_startup);
    // Taken before the move, which leaves s empty.
    screen = s.get();
    app.set_screen(std::move(s));
    drive.frames(2);
  }

  shell::ShellApp& shell() { return screen->shell(); }

  // Returns nothing, so a field that is not found leaves its text untyped and shows up in the
  // test's later checks.
  void type(const std::string& field, const std::string& text) {
    if (!tap(field)) return;
    drive.text(text);
    drive.flush();
    drive.key_tap(SDL_SCANCODE_TAB);  // leave the field
    drive.flush();
    drive.frames(1);
  }
  // Clears the message list, whose panels would take taps meant for controls under them.
  void quiet() {
    DebugLayer.all.clear();
    drive.frames(1);
  }
  // Ends each folder name with a semicolon, so a comparison with "demo;" also proves that no other
  // chart is listed.
  std::string chart_names() {
    std::string out;
    for (const auto& b : shell().library().bars()) out += b.entry.file + ";";
    return out;
  }
};

// Writes a real, decodable 64 by 36 picture in one colour and hands back its path as the string
// the form's fields take.
std::string make_png(const fs::path& path) {
  auto s = platform::make_surface(64, 36);
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 200, 80, 40, 255));
  platform::write_png(s.get(), path.string());
  return path.string();
}

}  // namespace

TEST(ShellGui, StartupWritesSettingsAndLeadsToLibraryOnInput) {
  Gui g(false);
  ASSERT_EQ(g.shell().screen(), shell::ShellApp::Screen::Startup);
  // The skin loader saves the settings at every start.
  EXPECT_TRUE(fs::exists(Path.options_file()));
  EXPECT_TRUE(fs::is_directory(Path.file_path));
  // Gives the start-up screen time to show its prompt before the tap that is meant to leave it.
  g.drive.advance(0.3);
  g.drive.tap(480, 300);
  g.drive.flush();
  g.drive.frames(2);
  EXPECT_EQ(g.shell().screen(), shell::ShellApp::Screen::Library);
  // The demo chart and the repair hint three times, error copy on top.
  EXPECT_NE(g.chart_names().find("testchart"), std::string::npos);
  // Guards the indexing below; entry 0 is the topmost message.
  ASSERT_GE(DebugLayer.all.size(), 3u);
  EXPECT_EQ(DebugLayer.all[0].type, "error");
  EXPECT_EQ(DebugLayer.all[0].text, shell::kRepairHint);
}

TEST(ShellGui, CreateCopyAndDeleteCharts) {
  Gui g(true);
  // Carries the signature of a WAV but no playable sound, which is enough for creating a chart,
  // since the file is copied and not decoded.
  std::string song = g.dir.write("root/music/song.wav", "RIFF1234WAVEfmt data");
  std::string pic = make_png(g.dir.path / "root/pic.png");
  // Clears away the demo chart and rebuilds, so that the later counts cover just what this test
  // makes: one created, two copied, one deleted, two left.
  fs::remove_all(Path.charts_dir());
  g.shell().library().build();
  g.drive.frames(1);
  ASSERT_TRUE(g.tap("新建谱面"));
  g.drive.advance(0.4);
  g.type("##name", "测试谱面");
  g.type("##id", "demo");
  g.type("##path", song);
  // The picture field is the second path field; choose it through the chooser instead.
  ASSERT_TRUE(g.tap("选择", 1));
  ASSERT_TRUE(g.shell().chooser().is_open());
  // dir() has no trailing slash while storage_root has one, hence the slash added here.
  EXPECT_EQ(g.shell().chooser().dir() + "/", Path.storage_root);
  // A bare name is looked up in the folder the chooser shows, so this reaches root/pic.png. Return
  // enters it, and the confirm button then closes the chooser.
  g.type("##typed", "pic.png");
  g.drive.key_tap(SDL_SCANCODE_RETURN);
  g.drive.flush();
  g.drive.frames(1);
  ASSERT_TRUE(g.tap("确定"));
  EXPECT_FALSE(g.shell().chooser().is_open());
  EXPECT_TRUE(g.shell().library().picture_loaded());
  EXPECT_FALSE(g.shell().library().song_loaded());  // no player wired: the no-audio label
  ASSERT_TRUE(g.tap("创建谱面"));
  g.drive.frames(2);
  // The files are renamed after the chart's id: song.wav becomes demo.wav and pic.png becomes
  // demo.png.
  ASSERT_TRUE(fs::exists(Path.charts_dir() + "demo/demo.wav"));
  ASSERT_TRUE(fs::exists(Path.charts_dir() + "demo/demo.png"));
  EXPECT_EQ(g.chart_names(), "demo;");
  EXPECT_EQ(g.shell().library().pages.current(), 0);  // rebuilt onto the list

  // Copy twice.
  for (int i = 0; i < 2; ++i) {
    g.quiet();
    ASSERT_TRUE(g.tap("更多"));
    ASSERT_TRUE(g.tap("复制"));
    g.drive.frames(1);
  }
  // The suffix is added until the name is free, so the second copy is demo_Copy_Copy whether it
  // was made from demo or from demo_Copy. Looking for .editor shows that the hidden file is there
  // too.
  EXPECT_TRUE(fs::exists(Path.charts_dir() + "demo_Copy_Copy/.editor"));
  EXPECT_EQ(g.shell().library().bars().size(), 3u);

  // Delete: cancel keeps it, confirm removes it.
  g.quiet();
  ASSERT_TRUE(g.tap("更多"));
  ASSERT_TRUE(g.tap("删除"));
  EXPECT_TRUE(g.shell().input_blocked());  // opening animation
  // The box takes no taps until its opening has run, so the cancel button can be pressed only
  // after this wait.
  g.drive.advance(0.6);
  ASSERT_TRUE(g.tap("取消"));
  g.drive.advance(0.6);
  EXPECT_EQ(g.shell().library().bars().size(), 3u);
  EXPECT_EQ(g.shell().popups().size(), 2u);  // only the kept export pop-ups remain
  g.quiet();
  ASSERT_TRUE(g.tap("更多"));
  ASSERT_TRUE(g.tap("删除"));
  g.drive.advance(0.6);
  ASSERT_TRUE(g.tap("确定"));
  g.drive.advance(0.6);
  EXPECT_EQ(g.shell().library().bars().size(), 2u);
  int folders = 0;
  // Counts on disk as well, since a bar could vanish from the list while its folder stayed.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(Path.charts_dir())) ++folders;
  EXPECT_EQ(folders, 2);
}

TEST(ShellGui, PagesIgnorePressesWhileSlidingAndSettingsSaveOnLeave) {
  Gui g(true);
  g.quiet();
  // Start-up has already saved the settings; without removing the file, its existence further down
  // would prove nothing.
  fs::remove(Path.options_file());
  ASSERT_TRUE(g.tap("设置"));
  // The tap succeeds because the control is found and pressed; that the strip ignored the press
  // shows in the page number, which stays at 2, the settings.
  ASSERT_TRUE(g.tap("关于"));  // still sliding
  EXPECT_EQ(g.shell().library().pages.current(), 2);
  g.drive.advance(0.4);
  // Drag the auto-save slider to its left end: the value reaches Option at once.
  const auto& r = shell::ui::rects("slider auto_save");
  ASSERT_EQ(r.size(), 1u);
  // Ends 50 pixels beyond the slider's left edge, so the value must be held at its minimum of 0
  // and not run below it.
  g.drive.drag(r[0].cx(), r[0].cy(), r[0].x0 - 50, r[0].cy(), 5);
  g.drive.flush();
  g.drive.frames(1);
  EXPECT_EQ(Option.get_number("editor", "auto_save"), 0);
  // The new value is in memory but not on disk yet; leaving the page is what writes it.
  EXPECT_FALSE(fs::exists(Path.options_file()));
  // The file is checked right after the press, before the slide has been advanced, so saving does
  // not wait for the animation.
  ASSERT_TRUE(g.tap("谱面库"));
  EXPECT_TRUE(fs::exists(Path.options_file()));
  EXPECT_NE(slurp(Path.options_file()).find("auto_save"), std::string::npos);
  // Leaving any other page writes nothing.
  fs::remove(Path.options_file());
  g.drive.advance(0.4);
  ASSERT_TRUE(g.tap("新建谱面"));
  g.drive.advance(0.4);
  ASSERT_TRUE(g.tap("谱面库"));
  EXPECT_FALSE(fs::exists(Path.options_file()));
}

TEST(ShellGui, TutorialsAndCreditsOpenAsSubScreens) {
  Gui g(true);
  g.quiet();
  ASSERT_TRUE(g.tap("关于"));
  g.drive.advance(0.4);
  ASSERT_TRUE(g.tap("教程"));
  g.drive.advance(0.5);
  EXPECT_TRUE(g.shell().tutorials().visible());
  EXPECT_GE(g.shell().tutorials().sections().size(), 5u);
  EXPECT_FALSE(g.shell().tutorials().items().empty());
  // Escape closes the sub-screen. The half second after it lets the closing finish, so that the
  // credits button on the page beneath can be tapped.
  g.drive.key_tap(SDL_SCANCODE_ESCAPE);
  g.drive.flush();
  g.drive.advance(0.5);
  EXPECT_FALSE(g.shell().tutorials().visible());
  ASSERT_TRUE(g.tap("致谢"));
  g.drive.advance(0.5);
  EXPECT_TRUE(g.shell().credits().visible());
}

TEST(ShellGui, WrapBreaksChineseAnywhereAndLatinAtSpaces) {
  Gui g(true);
  // Text can be measured only inside a frame, so this one is opened by hand and must be closed by
  // EndFrame before the fixture runs another.
  ImGui::NewFrame();  // a font and a frame to measure with
  std::string text =
      "打开程序、点击开始画面后，首先看到的就是谱面库。数据目录 charts 文件夹里的每一个谱面";
  float width = 200;
  std::string w = shell::ui::wrap(text, width);
  std::string joined;
  std::size_t start = 0;
  int lines = 0;
  // Walks the wrapped text line by line. "a\nb" gives "a" from 0 to 1, then start is 2 and "b"
  // ends the loop because no newline follows. Letting start equal the size also visits an empty
  // last line.
  while (start <= w.size()) {
    std::size_t nl = w.find('\n', start);
    std::string line = w.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Half a pixel of slack covers rounding in the measured width.
    EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width + 0.5f) << line;
    joined += line;
    ++lines;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  EXPECT_GT(lines, 2);
  std::string no_spaces = text;
  // Wrapping may swallow the space at which it breaks, so spaces are dropped from both sides; what
  // remains must match character for character, which proves that nothing was lost or doubled.
  std::erase(no_spaces, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(joined, no_spaces);
  EXPECT_EQ(shell::ui::wrap("two words", 1000), "two words");
  ImGui::EndFrame();
}

TEST(ShellGui, MessagesStandBelowTheTabsAndATapOnOneDismissesOnlyIt) {
  Gui g(true);
  // The three repair hints from the first visit. Unlike most tests here, this one does not call
  // quiet(), because the messages are its subject.
  ASSERT_EQ(DebugLayer.all.size(), 3u);
  // The tabs stay reachable while the hints come out from under them, and after.
  ASSERT_TRUE(g.tap("新建谱面"));
  EXPECT_EQ(g.shell().library().pages.current(), shell::LibraryScreen::kNewChart);
  g.drive.advance(0.6);
  ASSERT_TRUE(g.tap("关于"));
  EXPECT_EQ(g.shell().library().pages.current(), shell::LibraryScreen::kAbout);
  // Both tab taps went to the tabs: had a panel taken one, a message would be missing here.
  EXPECT_EQ(DebugLayer.all.size(), 3u);
  g.drive.advance(0.4);
  ASSERT_TRUE(g.tap("谱面库"));
  g.drive.advance(0.4);
  // A tap on a panel dismisses that message and reaches nothing under it.
  const auto& panel = shell::message_overlay().panels().front();
  ASSERT_TRUE(shell::message_left());  // the library's buttons stand on the right
  // Negating x.value gives the panel's right edge on screen, and half the width back from there is
  // its middle: a value of -300 with a width of 200 gives 300 - 100 = 200. Both coordinates are
  // worked out before the tap, which takes the panel away.
  float x = -static_cast<float>(panel.x.value) - panel.width / 2;
  float y = shell::message_top() + static_cast<float>(panel.y.value) + panel.height / 2;
  // The middle of the panel must lie below the bottom edge of the tabs, or the tap would land on a
  // tab.
  EXPECT_GT(y, shell::ui::rects("关于")[0].y1);
  g.drive.tap(x, y);
  g.drive.flush();
  g.drive.frames(1);
  EXPECT_EQ(DebugLayer.all.size(), 2u);
  // An unchanged page and no open pop-up show that the tap did not pass through to the library's
  // controls.
  EXPECT_EQ(g.shell().library().pages.current(), 0);
  EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
  // Rebuilding the list (a copy) says the hint no more: once per visit.
  g.quiet();
  // The list was emptied just before, so a hint repeated by the rebuild would be the one thing in
  // it.
  g.shell().library().copy(0);
  g.drive.frames(1);
  EXPECT_TRUE(DebugLayer.all.empty());
  EXPECT_EQ(g.shell().library().bars().size(), 2u);
}

TEST(ShellGui, PlayOpensThePlayScreenAndItsExitComesBack) {
  // Installs the way back from the play screen, which exit_press() below depends on.
  shell::wire_play_exit();
  Gui g(true);
  g.quiet();
  ASSERT_TRUE(g.tap("播放"));
  g.drive.frames(2);
  // The app has replaced its screen by now, so this and the return further down are read from the
  // app; g.shell() would go through a pointer to the screen that was left.
  auto* play = dynamic_cast<play::PlayScreen*>(g.app.screen());
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(Path.current_chart, Path.charts_dir() + "testchart");
  // The press asks for the switch and the following frames carry it out, after which play must not
  // be used again.
  play->exit_press();
  g.drive.frames(2);
  auto* back = dynamic_cast<shell::ShellScreen*>(g.app.screen());
  ASSERT_NE(back, nullptr);
  // Coming back leads straight to the library, without the start-up screen in between.
  EXPECT_EQ(back->shell().screen(), shell::ShellApp::Screen::Library);
  EXPECT_FALSE(back->shell().library().bars().empty());
}

TEST(ShellGui, IllustrationsArriveFromTheWorkerAndBrokenOnesStayEmpty) {
  Gui g(true);
  // The names begin with 0 and 1 so that these charts sort before the demo chart, which fixes the
  // indexes used below: broken 0, none 1, demo 2.
  g.dir.write("data/charts/broken/data.json", R"({"name": "0 broken", "illustration": "x.png"})");
  g.dir.write("data/charts/broken/x.png", "not a picture");
  g.dir.write("data/charts/none/data.json", R"({"name": "1 none"})");
  g.shell().library().build();
  // Decoding runs on its own clock: give it wall time, frame by frame.
  for (int i = 0; i < 1000 && !g.shell().library().worker_done(); ++i) {
    g.drive.frames(1);
    // Frames advance simulated time only, and the sleep is what gives the worker thread real time.
    // With 1000 rounds of 5 ms, it has at least 5 seconds before the test fails instead of
    // hanging.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Lets the screen take over the finished pictures and start fading them in, which the check on
  // fade needs.
  g.drive.frames(2);
  ASSERT_TRUE(g.shell().library().worker_done());
  const auto& bars = g.shell().library().bars();
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_FALSE(bars[0].picture);  // undecodable
  EXPECT_FALSE(bars[1].picture);  // no illustration at all
  EXPECT_TRUE(bars[2].picture);   // the demo chart's
  EXPECT_GT(bars[2].fade, 0);
  // Rebuilding while pictures load joins the worker first; nothing lands on the old list.
  g.shell().library().build();
  // No frame runs between the two calls, so the second may find the first one's worker still busy.
  g.shell().library().build();
  g.drive.frames(3);
  EXPECT_EQ(g.shell().library().bars().size(), 3u);
}

namespace {

// A short 16-bit mono PCM WAV, enough for the mixer to play.
std::string wav_bytes(int frames) {
  // WAV stores numbers with the lowest byte first: 8000 becomes 64, 31, 0, 0, since 31 * 256 + 64
  // = 8000.
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255),
                       static_cast<char>((v >> 16) & 255), static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)};
  };
  std::string data(static_cast<std::size_t>(frames) * 2, '\0');
  // Sets just the high byte of each sample, giving a square wave of -5120 and 5120 that flips
  // every 20 frames; at 8000 frames a second, a full period of 40 frames is 200 Hz.
  for (int i = 0; i < frames; ++i)
    data[static_cast<std::size_t>(i) * 2 + 1] = (i / 20) % 2 ? 20 : -20;
  // The size after RIFF counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for
  // the data chunk's header, together 36, plus the samples. 16000 frames make 32000 bytes of data
  // and a size of 32036.
  return "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVEfmt " + u32(16) +
         u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16) + "data" +
         u32(static_cast<std::uint32_t>(data.size())) + data;
}

}  // namespace

TEST(ShellGui, SongPreviewTakesOnlyWhatThePlayerTakes) {
  Gui g(true);
  std::string wav = g.dir.write("root/a.wav", wav_bytes(16000));
  std::string upper = g.dir.write("root/b.WAV", wav_bytes(16000));
  std::string flac = g.dir.write("root/c.flac", "fLaC....");
  auto& lib = g.shell().library();
  lib.song_changed(wav);
  EXPECT_TRUE(lib.song_loaded());
  // 16000 frames at 8000 a second last two seconds.
  EXPECT_NEAR(shell::services().song.length(), 2.0, 0.01);
  lib.song_changed(upper);  // extensions compare exactly
  // A song was loaded just before, so this also shows that a refused file unloads the earlier one
  // and does not leave its preview behind.
  EXPECT_FALSE(lib.song_loaded());
  lib.song_changed(flac);
  EXPECT_FALSE(lib.song_loaded());
  lib.song_changed(g.dir.str() + "root/missing.wav");
  EXPECT_FALSE(lib.song_loaded());
  // Loads the playable file again, because the pause button needs a song.
  lib.song_changed(wav);
  g.quiet();
  ASSERT_TRUE(g.tap("新建谱面"));
  g.drive.advance(0.4);
  // The button's caption follows the mixer: it offers pause while the song plays and resume while
  // it is paused, so finding each caption is part of the check.
  ASSERT_TRUE(g.tap("暂停"));
  EXPECT_TRUE(platform::audio().mixer().paused());
  ASSERT_TRUE(g.tap("继续"));
  EXPECT_FALSE(platform::audio().mixer().paused());
  lib.leave();  // leaving stops the preview
  EXPECT_FALSE(lib.song_loaded());
}

// Works on the widgets alone, with frames made by hand, so the pointer and button state of each
// frame are known exactly.
TEST(ShellGui, DrawnNumberBoxAndSelectButtonFollowTheirRules) {
  Gui g(true);
  shell::NumberBox box;  // 0..5, step 1: wraps
  box.set_value(5);
  shell::SelectButton sel;
  sel.selections = {"是", "否"};
  sel.set_current_select(1);
  ImGuiIO& io = ImGui::GetIO();
  // One hand-driven ImGui frame with the widgets in a window, the pointer at (x, y).
  auto frame = [&](float x, float y, bool down) {
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    // ImGui needs a positive time step for each frame.
    io.DeltaTime = 1.f / 60;
    ImGui::NewFrame();
    // Comes before the widgets are drawn, because drawing them records the rectangles that click()
    // looks up.
    shell::ui::new_frame_rects();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
    shell::ui::number_box("box", box, 400);
    shell::ui::select_button("sel", sel, 200);
    ImGui::End();
    ImGui::EndFrame();
  };
  // Draws once with the pointer away so that the rectangles exist, then hovers, presses and
  // releases in separate frames; ImGui's buttons fire on the release over the control where the
  // press began. A failed ASSERT leaves this lambda, not the test.
  auto click = [&](const std::string& label) {
    frame(-1, -1, false);
    const auto& r = shell::ui::rects(label);
    ASSERT_FALSE(r.empty()) << label;
    // Copied out before the next frame, which records the rectangles anew.
    float x = r[0].cx(), y = r[0].cy();
    frame(x, y, false);
    frame(x, y, true);
    frame(x, y, false);
  };
  // From 5, one step up passes the maximum and lands on 0; one step down from 0 then goes back to
  // 5.
  click("box +");
  EXPECT_EQ(box.value(), 0);  // wrapped
  click("box -");
  EXPECT_EQ(box.value(), 5);
  // Index 1 is the last of the two choices, so the click goes round to 0.
  click("sel");
  EXPECT_EQ(sel.current_select(), 0);
  EXPECT_EQ(sel.current_select_string(), "是");
}

TEST(ShellGui, ExportChooserTakesTapsOnRowsUpCancelAndOk) {
  Gui g(true);
  // Two nested levels, so that the chooser can go down, up again and down twice.
  fs::create_directories(g.dir.path / "root/out/inner");
  g.quiet();
  ASSERT_TRUE(g.tap("导出"));
  g.drive.advance(0.6);
  auto& chooser = g.shell().chooser();
  // An ASSERT in here ends the lambda only, and the test goes on with whatever state that leaves.
  auto open_chooser = [&] {
    ASSERT_TRUE(g.tap("选择"));
    ASSERT_TRUE(chooser.is_open());
    ASSERT_EQ(chooser.mode(), shell::FileChooser::Mode::Folder);
  };
  open_chooser();
  ASSERT_TRUE(g.tap("out"));
  EXPECT_EQ(chooser.dir(), g.dir.str() + "root/out");
  ASSERT_TRUE(g.tap("上一级"));
  EXPECT_EQ(chooser.dir(), g.dir.str() + "root");
  ASSERT_TRUE(g.tap("取消", 1));  // the chooser's, drawn above the box's own
  EXPECT_FALSE(chooser.is_open());
  ASSERT_TRUE(g.shell().popups().top());  // the export box stays open under the chooser

  open_chooser();
  ASSERT_TRUE(g.tap("out"));
  ASSERT_TRUE(g.tap("inner"));
  // Confirming takes the folder being shown, so inner has to be entered and not just pointed at.
  ASSERT_TRUE(g.tap("确定"));
  EXPECT_FALSE(chooser.is_open());
  EXPECT_EQ(g.shell().library().export_popup().path.text, g.dir.str() + "root/out/inner");
  // The chosen folder is in the box's field, and the box still takes taps.
  ASSERT_TRUE(g.tap("取消"));
  // The box stays on the stack until its closing animation has run.
  g.drive.advance(0.6);
  EXPECT_EQ(g.shell().popups().top(), nullptr);
}

TEST(ShellGui, StartupContinuesOnAnyInputOnceThePromptIsShown) {
  // The start-up window covers the frame: the widgets hover it, yet every input counts.
  const std::vector<std::function<void(HeadlessDriver&)>> inputs = {
      [](HeadlessDriver& d) { d.move(300, 200); },
      [](HeadlessDriver& d) { d.key_tap(SDL_SCANCODE_ESCAPE); },
      [](HeadlessDriver& d) { d.key_tap(SDL_SCANCODE_A); },
      [](HeadlessDriver& d) { d.tap(480, 300); },
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // A new app for each kind of input, because leaving the start-up screen cannot be undone.
    Gui g(false);
    g.drive.advance(0.3);
    // Shows that waiting alone does not move on, so the change afterwards is due to the input.
    ASSERT_EQ(g.shell().screen(), shell::ShellApp::Screen::Startup) << i;
    inputs[i](g.drive);
    g.drive.flush();
    g.drive.frames(2);
    EXPECT_EQ(g.shell().screen(), shell::ShellApp::Screen::Library) << i;
  }
}

TEST(ShellGui, EscapeAndBackCloseTheMoreMenu) {
  // SDL reports Android's back button as AC_BACK, so both keys have to behave alike.
  for (SDL_Scancode k : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
    Gui g(true);
    g.quiet();
    ASSERT_TRUE(g.tap("更多"));
    // Without this, a menu that never opened would pass the check for a closed one.
    ASSERT_FALSE(shell::ui::rects("删除").empty());
    g.drive.key_tap(k);
    g.drive.flush();
    g.drive.frames(1);
    EXPECT_TRUE(shell::ui::rects("删除").empty()) << k;
    // The next tap reaches its control.
    ASSERT_TRUE(g.tap("关于"));
    EXPECT_EQ(g.shell().library().pages.current(), shell::LibraryScreen::kAbout) << k;
  }
}

TEST(ShellGui, SettingsTipClosesOnTheNextInputOfAnyKind) {
  const std::vector<std::function<void(HeadlessDriver&)>> inputs = {
      [](HeadlessDriver& d) { d.move(20, 20); },
      [](HeadlessDriver& d) { d.key_tap(SDL_SCANCODE_LEFT); },
      [](HeadlessDriver& d) { d.wheel(1); },
      [](HeadlessDriver& d) { d.tap(20, 600); },
  };
  // Each input gets its own app, since the first one already closes the tip.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Gui g(true);
    g.quiet();
    ASSERT_TRUE(g.tap("设置"));
    g.drive.advance(0.4);
    ASSERT_TRUE(g.tap("?"));
    g.drive.frames(2);
    ASSERT_EQ(shell::ui::rects("tip box").size(), 1u) << i;  // the opening tap's release passed
    inputs[i](g.drive);
    g.drive.flush();
    g.drive.frames(1);
    EXPECT_TRUE(shell::ui::rects("tip box").empty()) << i;
  }
}

TEST(ShellGui, ChartNamesAndTutorialTextsHaveEveryGlyphFromTheFirstFrame) {
  Gui g(true);
  // Without a font that covers these scripts the glyphs could not exist, whatever the code did.
  if (!g.app.font_status().cjk) GTEST_SKIP() << "no CJK font";
  // Mixes kana, kanji, a musical note and a Greek letter, so one script's range is not enough.
  const std::string name = "夜に駆ける 軌跡 ♪ Ω";
  g.dir.write("data/charts/yoru/data.json", R"({"name": ")" + name + R"("})");
  g.shell().library().build();
  // A single frame is all the atlas gets to take in the new names.
  g.drive.frames(1);
  // Returns the characters that are missing instead of a bool, so a failure prints them. k scales
  // the interface's font size to the size at which the text is drawn.
  auto has_all = [](const std::string& text, float k) {
    ImFont* f = platform::fonts::font_for(platform::fonts::ui_pixel_size() * k);
    const char* p = text.c_str();
    const char* end = p + text.size();
    std::string lacking;
    while (p < end) {
      unsigned c = 0;
      const char* at = p;
      // The call returns how many bytes the character took, so from at to p is exactly that
      // character.
      p += ImTextCharFromUtf8(&c, p, end);
      // The plain lookup would answer with the fallback glyph and hide the gap; this one gives
      // null. Spaces and control characters need no glyph and are skipped.
      if (c > ' ' && !f->FindGlyphNoFallback(static_cast<ImWchar>(c))) lacking.append(at, p);
    }
    return lacking;
  };
  EXPECT_EQ(has_all(name, 1.25f), "");  // at the bar's title size
  g.shell().tutorials().load_list();
  ASSERT_FALSE(g.shell().tutorials().sections().empty());
  g.shell().tutorials().load_section(g.shell().tutorials().sections().back());
  g.drive.frames(1);
  std::string all;
  for (const auto& it : g.shell().tutorials().items()) all += it.text;
  // Makes sure that Chinese text was really loaded, as an empty string would lack no glyph.
  ASSERT_NE(all.find("轴"), std::string::npos);
  EXPECT_EQ(has_all(all, 1.f), "");
  EXPECT_EQ(has_all(all, 1.6f), "");
}

TEST(ShellGui, ListsScrollByDragWithMomentumAndTheButtonUnderTheFingerStaysUnpressed) {
  shell::wire_play_exit();
  Gui g(true);
  // Seven more charts make the list taller than the 600 pixel window, so there is something to
  // scroll.
  for (int i = 0; i < 7; ++i)
    g.dir.write("data/charts/c" + std::to_string(i) + "/data.json",
                R"({"name": "谱面 )" + std::to_string(i) + R"("})");
  g.shell().library().build();
  g.quiet();
  auto& lib = g.shell().library();
  ASSERT_EQ(lib.list_scroll(), 0);
  // Starts on the first bar's play button and moves up 430 px.
  const auto play = shell::ui::rects("播放")[0];
  // play is a copy, because the frames run by the drag record new rectangles.
  g.drive.drag(play.cx(), play.cy(), play.cx(), play.cy() - 430, 40);
  g.drive.flush();
  g.drive.frames(1);
  ASSERT_NE(dynamic_cast<shell::ShellScreen*>(g.app.screen()), nullptr);  // nothing played
  const float after_drag = lib.list_scroll();
  // The list follows the finger one to one, so 430 pixels of drag give about 430 of scroll.
  EXPECT_NEAR(after_drag, 430, 15);
  // At 1/20 second a frame, this is half a second of gliding; the 40 frames after it add two
  // seconds for it to come to rest.
  g.drive.frames(10);  // it glides on, then stops
  const float glided = lib.list_scroll();
  EXPECT_GT(glided, after_drag + 10);
  g.drive.frames(40);
  const float rest = lib.list_scroll();
  g.drive.frames(5);
  // Exact equality is meant: at rest the offset must not creep at all.
  EXPECT_EQ(lib.list_scroll(), rest);
  // A plain tap still plays.
  ASSERT_TRUE(g.tap("播放", 0));
  g.drive.frames(2);
  EXPECT_NE(dynamic_cast<play::PlayScreen*>(g.app.screen()), nullptr);
}

TEST(ShellGui, ChooserRowsScrollByDragWithoutOpeningTheFolderUnderTheFinger) {
  Gui g(true);
  // Enough folders to overflow the chooser's rows.
  for (int i = 0; i < 30; ++i)
    fs::create_directories(g.dir.path / "root" / ("d" + std::to_string(i)));
  g.quiet();
  ASSERT_TRUE(g.tap("导入"));
  auto& chooser = g.shell().chooser();
  ASSERT_TRUE(chooser.is_open());
  const std::string dir = chooser.dir();
  const auto row = shell::ui::rects("d3")[0];
  g.drive.drag(row.cx(), row.cy(), row.cx(), row.cy() - 250, 20);
  g.drive.flush();
  g.drive.frames(1);
  // An unchanged folder shows that lifting the finger did not count as a tap on d3.
  EXPECT_EQ(chooser.dir(), dir);
  // The first row is either no longer drawn or has moved far above the place where d3 stood.
  EXPECT_TRUE(shell::ui::rects("d0").empty() ||
              shell::ui::rects("d0")[0].y1 < row.y0 - 200);  // scrolled out of sight
  // Waits 1.5 simulated seconds for the glide to end, so that the row stands still under the tap.
  g.drive.frames(30);
  ASSERT_TRUE(g.tap("d9"));  // a tap on a row opens it
  EXPECT_EQ(chooser.dir(), dir + "/d9");
}

TEST(ShellGui, SongPreviewPausesOffItsPageAndTheFormKeepsItsPlace) {
  Gui g(true);
  std::string wav = g.dir.write("root/a.wav", wav_bytes(16000));
  g.quiet();
  ASSERT_TRUE(g.tap("新建谱面"));
  g.drive.advance(0.4);
  // Measured while no song is loaded, to compare with the same button once the player's controls
  // have appeared.
  const float without = shell::ui::rects("选择")[1].y0;  // the picture's, under the song row
  auto& lib = g.shell().library();
  lib.song_changed(wav);
  ASSERT_TRUE(lib.song_loaded());
  g.drive.frames(1);
  // The room for those controls is kept free beforehand, so loading a song does not push the rest
  // of the form down.
  EXPECT_EQ(shell::ui::rects("选择")[1].y0, without);
  EXPECT_FALSE(platform::audio().mixer().paused());
  ASSERT_TRUE(g.tap("设置"));
  // Checked before the slide is advanced: the press itself pauses the song, not the end of the
  // animation.
  EXPECT_TRUE(platform::audio().mixer().paused());
  g.drive.advance(0.4);
  ASSERT_TRUE(g.tap("新建谱面"));
  g.drive.advance(0.4);
  // Returning does not resume the song by itself; the button offers to continue.
  ASSERT_TRUE(g.tap("继续"));  // waits there, paused
  EXPECT_FALSE(platform::audio().mixer().paused());
}

TEST(ShellGui, VideoExportFromTheMoreMenuRunsWithProgressAndCancelLeavesNoFile) {
  Gui g(true);
  // A one-second copy of the demo chart, listed first.
  const fs::path shortc = fs::path(Path.charts_dir()) / "short";
  fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", shortc);
  {
    platform::Mixer m(48000);
    platform::WavRenderer w(m, 48000);
    ASSERT_TRUE(w.open((shortc / "song.wav").string()));
    // Nothing plays on this mixer, so the step writes silence. The file is closed before the
    // library and the export read it.
    w.step();
    ASSERT_TRUE(w.close());
  }
  auto info = nlohmann::json::parse(*base::read_file((shortc / "data.json").string()));
  info["song"] = "song.wav";
  // The name sorts ahead of the demo chart's, which makes this the first bar and its menu the
  // first one a tap finds.
  info["name"] = "A short";
  ASSERT_TRUE(base::write_file_atomic((shortc / "data.json").string(), info.dump()));
  g.shell().library().build();
  g.drive.frames(2);
  g.quiet();
  const fs::path root = Path.storage_root;
  // The pop-up is kept between openings, so the same reference serves both exports below.
  shell::VideoExportPopUp& pop = g.shell().library().video_popup();
  // Runs frames until the stage is reached and tells whether it was. The 3000 rounds of 2 ms allow
  // at least 6 seconds of real time for the encoding.
  auto run_until = [&](shell::VideoExportPopUp::Stage s) {
    for (int i = 0; i < 3000 && pop.stage() != s; ++i) {
      g.drive.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pop.stage() == s;
  };

  ASSERT_TRUE(g.tap("更多"));
  ASSERT_TRUE(g.tap("导出视频"));
  g.drive.advance(0.6);  // the pop-up's opening
  ASSERT_TRUE(g.tap("854x480"));
  ASSERT_TRUE(g.tap("每秒 30 帧"));
  ASSERT_TRUE(g.tap("开始导出"));
  EXPECT_EQ(pop.stage(), shell::VideoExportPopUp::Stage::Running) << pop.error();
  ASSERT_TRUE(run_until(shell::VideoExportPopUp::Stage::Done)) << pop.error();
  // The video is named after the chart's folder, short, and not after its title, A short.
  EXPECT_EQ(pop.target(), (root / "short.mp4").string());
  EXPECT_GT(fs::file_size(root / "short.mp4"), 1000u);
  ASSERT_TRUE(g.tap("确定"));
  g.drive.advance(0.6);

  // The whole demo chart (the second bar, below the window's edge here): cancelling leaves
  // nothing behind.
  g.quiet();  // the message saying where the video went
  g.shell().library().open_video_export(1);
  g.drive.advance(0.6);
  ASSERT_TRUE(g.tap("开始导出"));
  // A few frames are far from enough for the whole song, so the export is still running when it is
  // cancelled.
  for (int i = 0; i < 5; ++i) g.drive.frames(1);
  EXPECT_EQ(pop.stage(), shell::VideoExportPopUp::Stage::Running);
  EXPECT_FALSE(shell::ui::rects("video progress").empty());
  ASSERT_TRUE(g.tap("取消导出"));
  // Cancelling goes back to the choices and does not close the box.
  EXPECT_EQ(pop.stage(), shell::VideoExportPopUp::Stage::Choose);
  g.drive.advance(0.6);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root)) left.push_back(e.path().filename().string());
  // Compares the whole folder, so a leftover under any other name would show as well, and the
  // first export must have survived.
  EXPECT_EQ(left, std::vector<std::string>{"short.mp4"});
}
