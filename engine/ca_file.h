#pragma once
// The text record of one CA, as stored in a ".CA" file and repeated for every
// CA of an experiment file.
//
// Writing: version 3, a line break (CR LF) before every line, lists of 27
// bytes, 7 colours or 9 analog cells per line, every real in fixed-point with
// the fewest decimals (at least two) that read back to exactly the stored
// value. All numbers are formatted and parsed here by hand, never through the
// C or C++ locale, so a comma-decimal desktop writes and reads the same files.
//
// Reading: versions 1, 2 and 3, CR LF or LF. The reader never trusts the
// file: a record is parsed completely into a `CARecord` and checked (type,
// radius and states, table entries and digital cells below `states`, finite
// reals, ranges the rules can run) before anything of the CA changes, so a
// bad record leaves its CA exactly as it was. A time step, space step or mass
// of 0 (older writers rounded every small value to "0.00") is not an error:
// it is replaced by a small legal value and reported through
// `CARecord::replaced`.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ca.h"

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

// One record as read from a file, complete and checked, not yet installed.
struct CARecord : Physics {
  int version = 3;
  int type = kStandard;
  int radius = 1;
  int states = 2;
  std::vector<uint8_t> lookup;   // nabeoptions entries (digital, or any version < 3)
  bool has_colors = false;       // false: version 1, the fixed old palette
  std::vector<uint32_t> colors;  // `states` entries (256 for analog)

  // Version 3 only from here on.
  int16_t showmode = 0;
  uint8_t generatorflag = 0;
  uint8_t wrapflag = 0;
  double lambda = 0.3;
  double target_entropy = 0.5;
  double entropy_bonus = 200;
  double fail_stripe = -100;
  std::vector<uint8_t> source_row;  // at most W cells, stored from cell 0
  std::vector<uint8_t> past_row;    // Reversible only
  struct WaveValue {
    float intensity;
    float velocity;
  };
  std::vector<WaveValue> wave_row;  // analog only
  // The physical parameters are the record's `Physics` base (analog only).

  // The fields whose 0 was replaced by a small legal value, e.g.
  // "time step, mass"; empty when nothing was replaced.
  std::string replaced;
};

// Parses one record at the cursor. Throws FileFormatError.
CARecord ParseCARecord(TextCursor& in);

// Makes `ca` hold `record`: type, size, table, colours and, for version 3,
// the settings, the rows (the ring restarted at buffer 0) and the physical
// parameters; then clears the measured entropy and the score.
void InstallCARecord(const CARecord& record, CA& ca);

// Writes `ca` as a version 3 record starting with a line break. Brings the
// CA's current rows to the start of its ring first (SyncRows).
void WriteCARecord(std::ostream& out, CA& ca);
void AppendCARecord(std::string& out, CA& ca);

// The list writers of the record: each value followed by a comma, starting on
// a new line, a line break after every full line (27 bytes, 9 cells).
void AppendByteList(std::string& out, const uint8_t* values, int n);

// A real in fixed-point with the fewest decimals, at least two, that read
// back (as a double, or as a double rounded to float) to exactly `value`.
// Non-finite values, which no operation should leave in a CA, are written as
// "0.00" so that the file stays readable.
std::string FormatReal(double value);
std::string FormatFloat(float value);

// The whole text of a file, or false when it cannot be opened or read.
// Files above `limit` bytes are refused too (`too_large` is then set).
bool ReadWholeFile(const std::string& filename, std::string& text, bool& too_large,
                   size_t limit = 64u << 20);

// The population's save protocol: create the file as a new one; if it
// exists, ask "Do you want to overwrite the existing file?"; then write the
// text that `make_text` builds (only once the file is open, as building it
// moves the CAs' rows to the start of their rings). Reports
// "File Creation failure!" / "Disk Problems!" through `host`. Returns true
// when the file was written.
bool SaveTextFile(WindowHost* host, const std::string& filename,
                  const std::function<std::string()>& make_text);

// A message box with caption "File Problems!" and an exclamation icon.
void ShowFileProblem(WindowHost* host, const std::string& text);

}  // namespace tivra
