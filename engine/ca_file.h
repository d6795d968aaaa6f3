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
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/text_cursor.h"

namespace tivra {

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

// Writes `ca` as a version 3 record starting with a line break, its rows
// `cells` values long (W, as the window writes them, or a narrower CA's own
// width; at most W). Brings the CA's current rows to the start of its ring
// first (SyncRows).
void WriteCARecord(std::ostream& out, CA& ca);
void AppendCARecord(std::string& out, CA& ca, int cells = W);

// The list writers of the record: each value followed by a comma, starting on
// a new line, a line break after every full line (27 bytes, 9 cells).
void AppendByteList(std::string& out, const uint8_t* values, int n);

// A real in fixed-point with the fewest decimals, at least two, that read
// back (as a double, or as a double rounded to float) to exactly `value`.
// Non-finite values, which no operation should leave in a CA, are written as
// "0.00" so that the file stays readable.
std::string FormatReal(double value);
std::string FormatFloat(float value);

}  // namespace tivra
