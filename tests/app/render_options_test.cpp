// The render commands read their options alike: each refusal is one line naming the command and
// what the option wants, exit code 2, before any chart is opened.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_command.h"

// Runs the built program once for each row of a table and holds the result to three checks: exit
// code 2, an expected beginning, and exactly one line of output. Standard error is merged into the
// output, so a stray line on either stream fails the row.
TEST(RenderOptions, EachBadOptionIsOneLineAndExitCodeTwo) {
  const std::string chart = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  // Some rows fix which complaint wins. "--keep-pitch --bogus" also lacks --out, yet the unknown
  // argument must be named, while "--no-song" is accepted and leaves the usage line. "--from 5
  // --to 2" has two good numbers in the wrong order, and "--crf 20.5" is within 0 to 51 but not
  // whole.
  const struct {
    std::string args, says;
  } cases[] = {
      {"render", "render: usage: render CHART_DIR --at T --out FILE.png [--size WxH]"},
      {"render " + chart + " --at x --out a.png", "render: --at wants seconds, e.g. --at 12.5"},
      {"render " + chart + " --at 1", "render: usage: render CHART_DIR"},
      {"render " + chart + " --at 1 --out", "render: --out wants a PNG file"},
      {"render " + chart + " --at 1 --out a.png --size 12",
       "render: --size wants WIDTHxHEIGHT, e.g. 1280x720"},
      {"render " + chart + " --at 1 --out a.png again", "render: unexpected argument 'again'"},
      {"render /no/such/chart --at 1 --out a.png", "render: not a chart folder: /no/such/chart"},
      {"render-audio " + chart + " --out a.wav --from -1",
       "render-audio: --from wants seconds of chart time, e.g. --from 12.5"},
      {"render-audio " + chart + " --out a.wav --rate 9",
       "render-audio: --rate wants a playback rate from 0.1 to 4, e.g. --rate 0.75"},
      {"render-audio " + chart + " --keep-pitch --bogus",
       "render-audio: unexpected argument '--bogus'"},
      {"render-audio " + chart + " --no-song", "render-audio: usage: render-audio CHART_DIR"},
      {"render-video " + chart + " --out a.mp4 --fps 0",
       "render-video: --fps wants frames a second, 1 to 240"},
      {"render-video " + chart + " --out a.mp4 --crf 20.5",
       "render-video: --crf wants a quality from 0 (lossless) to 51 (worst); 20 by default"},
      {"render-video " + chart + " --out a.mp4 --from 5 --to 2",
       "render-video: --to must come after --from"},
      {"render-video " + chart + " --out a.mp4 --to",
       "render-video: --to wants seconds of chart time, e.g. --to 12.5"},
      {"render-video /no/such/chart --out a.mp4",
       "render-video: not a chart folder: /no/such/chart"},
  };
  for (const auto& c : cases) {
    const CommandRun r = run_orvalith(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    // rfind with position 0 can match only at the start, so a row may give just the beginning of a
    // longer message, as the short usage rows do.
    EXPECT_EQ(r.out.rfind("orvalith " + c.says, 0), 0u) << c.args << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
  }
}
