#pragma once
// The text of nlohmann's dump(1, '\t') written straight into a string: tabs per level, numbers in
// its shortest form (whole doubles as "120.0"), invalid UTF-8 replaced. Writers of big documents
// (the chart file, the state report) use it to skip building a JSON tree.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace core {

class JsonWriter {
 public:
  std::string s;

  void nl(int depth) {
    static constexpr char tabs[] = "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (depth < 16)
      s.append(tabs, static_cast<std::size_t>(depth) + 1);
    else {
      s += '\n';
      s.append(static_cast<std::size_t>(depth), '\t');
    }
  }
  void key(int depth, std::string_view k) {
    nl(depth);
    s += '"';
    s.append(k.data(), k.size());
    s.append("\": ", 3);
  }
  void integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
  }
  void real(double v) {
    if (!std::isfinite(v)) v = 0.0;
    // Whole numbers are most values in charts; nlohmann writes them as digits + ".0".
    if (v == std::trunc(v) && std::abs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
      integer(static_cast<long long>(v));
      s.append(".0", 2);
      return;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, end);
  }
  void boolean(bool b) { s += b ? "true" : "false"; }
  void text(std::string_view t) {
    s += '"';
    for (std::size_t i = 0; i < t.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(t[i]);
      switch (c) {
        case '"':
          s += "\\\"";
          break;
        case '\\':
          s += "\\\\";
          break;
        case '\b':
          s += "\\b";
          break;
        case '\f':
          s += "\\f";
          break;
        case '\n':
          s += "\\n";
          break;
        case '\r':
          s += "\\r";
          break;
        case '\t':
          s += "\\t";
          break;
        default:
          if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            s += "\\u00";
            s += hex[c >> 4];
            s += hex[c & 15];
          } else if (c < 0x80) {
            s += static_cast<char>(c);
          } else {
            std::size_t n = utf8_seq(t, i);
            if (n == 0) {
              s += "\xEF\xBF\xBD";  // an invalid byte becomes U+FFFD
            } else {
              s.append(t.substr(i, n));
              i += n - 1;
            }
          }
      }
    }
    s += '"';
  }
  static std::size_t utf8_seq(std::string_view t, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > t.size()) return 0;
    for (std::size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(t[i + j]) & 0xC0) != 0x80) return 0;
    return n;
  }
};

}  // namespace core
