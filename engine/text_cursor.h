#pragma once
// The reading steps of the CA and experiment text formats over the whole text
// of a file: words skipped by count, numbers parsed by hand (never through
// the C or C++ locale) and checked against their ranges. A failure carries
// what was expected and the line it was found in.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tivra {

// A broken file: what is wrong, with the line it was found in.
class FileFormatError : public std::runtime_error {
 public:
  FileFormatError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Cursor over the text of a file with the reading steps of the record format.
// A word is a run of non-blank characters; reading a number or a word first
// skips blanks and line breaks; skipping one character takes a CR LF pair as
// one line break. Every failure throws FileFormatError naming `what` and the
// line. Nothing here reads past the end of the text.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}

  void SkipWords(int n, const char* what);
  // At the end of the text these two do nothing: a missing final comma or
  // line break is harmless, and whatever must follow fails on its own.
  void SkipChar();
  void SkipRestOfLine();

  // An optionally signed decimal integer, stopping at the first character
  // that cannot belong to it; must lie within lo .. hi.
  int64_t ReadInt(const char* what, int64_t lo, int64_t hi);
  // A decimal real (digits, an optional fraction and exponent); "nan",
  // "inf" and values beyond the double range are refused.
  double ReadReal(const char* what);
  // A real that must also be finite as a float.
  float ReadFloat(const char* what);

  // The 1-based line of the next unread character.
  int Line() const { return line_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  void SkipBlanks();
  [[noreturn]] void FailNumber(const char* what) const;

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace tivra
