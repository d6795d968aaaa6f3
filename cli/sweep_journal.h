#pragma once
// The journal a sweep keeps beside its output (OUT.csv.part) while it runs:
//
//   #sweep <SHA-256 of the sweep file> <SHA-256 of the files the runs read>
//   <the CSV header>
//   <the lines of a finished run>      runs in the order they finish
//   #run R done <SHA-256 of "R\n" and the run's lines>
//   ...
//
// Each finished run goes in with one write, its done line last, so a sweep
// that is killed leaves at most one torn block at the end. Reading keeps every
// run up to the last done line whose checksum its lines match, and ignores
// the rest, which runs again. A journal made by another sweep file, with other
// inputs, or before the checksums, is refused.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tivra::cli {

// `inputs`: the digest of the files the runs read (InputsDigest).
std::string JournalStart(const std::string& sha256, const std::string& inputs,
                         const std::string& header);
// `lines`: the run's CSV lines, each ending in '\n'.
std::string JournalBlock(long long run, std::string_view lines);

// Where a run's lines are in the journal: bytes [offset, offset + size).
struct JournalSpan {
  size_t offset = 0;
  size_t size = 0;
  bool operator==(const JournalSpan&) const = default;
};

struct JournalRead {
  std::string error;                      // the journal is not one of this sweep
  bool fresh = false;                     // not even the two first lines: start it anew
  std::map<long long, JournalSpan> runs;  // every run with its done line: its lines
  size_t keep = 0;                        // bytes up to the end of the last intact done line
};

JournalRead ReadJournal(std::string_view text, const std::string& sha256, const std::string& inputs,
                        const std::string& header);

}  // namespace tivra::cli
