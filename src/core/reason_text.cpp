/*
 * Turns an English failure reason into Chinese by plain substring replacement, one table row at a
 * time over the whole text. Each row works on what the rows before it left, so the order of the
 * table decides the result. Text that matches no row passes through unchanged.
 */
#include "core/reason_text.h"

#include <utility>

namespace core {

std::string chinese_reason(const std::string& reason) {
  // Longer phrases first: "expected a number, found a text" before "a text".
  static const std::pair<const char*, const char*> phrases[] = {
      {"No such file or directory", "文件或文件夹不存在"},
      {"Permission denied", "没有权限"},
      {"Is a directory", "这是一个文件夹"},
      {"Not a directory", "路径中有一段不是文件夹"},
      {"No space left on device", "磁盘空间不足"},
      {"Read-only file system", "磁盘是只读的"},
      {"File name too long", "文件名太长"},
      {"No password provided", "文件已加密"},
      {"cannot read ", "无法读取"},
      {"cannot write ", "无法写入"},
      {"not valid JSON", "不是有效的JSON"},
      {"expected a map", "应为对象"},
      {"expected a list of layers", "应为事件层列表"},
      {"expected a list of events", "应为事件列表"},
      {"expected a list of notes", "应为按键列表"},
      {"expected a list", "应为列表"},
      {"expected a text", "应为文本"},
      {"expected a number", "应为数字"},
      {"expected a boolean", "应为布尔值"},
      {"expected a line record", "应为判定线"},
      {"expected a note record", "应为按键"},
      {"expected an event record", "应为事件"},
      {"expected a layer map", "应为事件层"},
      {"expected an ease number", "应为缓动编号"},
      {"expected 4 numbers", "应为4个数字"},
      {"expected [time, bpm]", "应为[时间, BPM]"},
      {"a time [beats, numerator, denominator]", "时间[拍, 分子, 分母]"},
      {"a colour [r, g, b]", "颜色[r, g, b]"},
      {", found ", "，实际是"},
      {"a list", "列表"},
      {"a map", "对象"},
      {"a text", "文本"},
      {"a boolean", "布尔值"},
      {"a number", "数字"},
      {"something unreadable", "无法识别的内容"},
      {"not a finite number", "不是有限的数字"},
      {"number out of range", "数字超出范围"},
      {"time has denominator 0", "时间的分母为0"},
      {"bpm must be above 0", "BPM必须大于0"},
      {": missing", "：缺少"},
      {": empty", "：是空的"},
  };
  std::string out = reason;
  // For example "k: expected a number, found a text" first becomes "k: 应为数字, found a text", then
  // the rows for ", found " and "a text" make it "k: 应为数字，实际是文本".
  for (const auto& [en, zh] : phrases) {
    const std::string from = en, to = zh;
    // The search resumes after the inserted text, so every occurrence is replaced once and a
    // replacement is not searched again by its own row.
    for (size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size())
      out.replace(at, from.size(), to);
  }
  return out;
}

}  // namespace core
