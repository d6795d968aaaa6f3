#include "engine/text_cursor.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/number_text.h"

namespace tivra {

namespace {

// Blanks in the sense of the C locale, whatever locale is in force.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TextCursor::Fail(const std::string& what) const { throw FileFormatError(line_, what); }

void TextCursor::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
}

void TextCursor::SkipWords(int n, const char* what) {
  for (int i = 0; i < n; ++i) {
    SkipBlanks();
    if (AtEnd()) Fail(std::string("The file ends before ") + what + ".");
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
  }
}

void TextCursor::SkipChar() {
  if (AtEnd()) return;
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  if (text_[pos_] == '\n') ++line_;
  ++pos_;
}

void TextCursor::SkipRestOfLine() {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  if (pos_ < text_.size()) {
    ++pos_;
    ++line_;
  }
}

void TextCursor::FailNumber(const char* what) const {
  if (AtEnd()) Fail(std::string("The file ends before ") + what + ".");
  Fail(std::string("A number was expected for ") + what + ".");
}

int64_t TextCursor::ReadInt(const char* what, int64_t lo, int64_t hi) {
  SkipBlanks();
  size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) {
    negative = text_[p] == '-';
    ++p;
  }
  size_t digits = p;
  while (p < text_.size() && IsDigit(text_[p])) ++p;
  if (p == digits) FailNumber(what);
  uint64_t magnitude = 0;
  auto res = std::from_chars(text_.data() + digits, text_.data() + p, magnitude);
  int64_t value = 0;
  bool fits = res.ec == std::errc() && magnitude <= (uint64_t{1} << 62);
  if (fits) value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (!fits) {
    Fail(std::string("The value of ") + what + " is far too large.");
  }
  if (value < lo || value > hi) {
    Fail(std::string("The value ") + std::string(text_.substr(pos_, p - pos_)) + " of " + what +
         " is outside " + std::to_string(lo) + " to " + std::to_string(hi) + ".");
  }
  pos_ = p;
  return value;
}

double TextCursor::ReadReal(const char* what) {
  SkipBlanks();
  size_t p = pos_;
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
  size_t mantissa = p;
  size_t ndigits = 0;
  while (p < text_.size() && IsDigit(text_[p])) ++p, ++ndigits;
  if (p < text_.size() && text_[p] == '.') {
    ++p;
    while (p < text_.size() && IsDigit(text_[p])) ++p, ++ndigits;
  }
  if (ndigits == 0) FailNumber(what);
  if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
    size_t e = p + 1;
    if (e < text_.size() && (text_[e] == '-' || text_[e] == '+')) ++e;
    if (e < text_.size() && IsDigit(text_[e])) {
      p = e;
      while (p < text_.size() && IsDigit(text_[p])) ++p;
    }
  }
  double value = 0;
  auto res = ParseReal(text_.data() + mantissa, text_.data() + p, value);
  if (res.ec != std::errc() || res.ptr != text_.data() + p || !std::isfinite(value)) {
    Fail(std::string("The value ") + std::string(text_.substr(pos_, p - pos_)) + " of " + what +
         " is out of range.");
  }
  if (text_[pos_] == '-') value = -value;
  pos_ = p;
  return value;
}

float TextCursor::ReadFloat(const char* what) {
  int line = line_;
  double value = ReadReal(what);
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    throw FileFormatError(line, std::string("The value of ") + what + " is out of range.");
  }
  return static_cast<float>(value);
}

}  // namespace tivra
