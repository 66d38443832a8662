/*
 * Runs English failure reasons through chinese_reason and expects file names and key paths to pass
 * through unchanged while the wording is translated, by meaning if need be: "No password provided"
 * becomes "the file is encrypted".
 */
#include "core/reason_text.h"

#include <gtest/gtest.h>

TEST(ReasonText, ReaderAndFileReasonsShowInChinese) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/c/data.json: chart: missing", "/c/data.json: chart：缺少"},
      {"cannot read /c/x.json: No such file or directory", "无法读取/c/x.json: 文件或文件夹不存在"},
      {"x.json: lines_list[0]: name: expected a text, found a number",
       "x.json: lines_list[0]: name: 应为文本，实际是数字"},
      {"x.json: bpm_list[0]: bpm must be above 0", "x.json: bpm_list[0]: BPM必须大于0"},
      {"cannot read data.json: No password provided", "无法读取data.json: 文件已加密"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::chinese_reason(c.in), c.out) << c.in;
}
