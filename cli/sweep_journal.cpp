#include "cli/sweep_journal.h"

#include <charconv>
#include <optional>

#include "lab/sweep_merge.h"

namespace tivra::cli {
namespace {

using lab::MarkedRun;
using lab::RunSha;

// The run number a CSV line or a done line names, if it has that form.
std::optional<long long> LineRun(std::string_view line) {
  long long run = -1;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
  if (ec != std::errc() || end == line.data() || run < 0) return std::nullopt;
  if (end == line.data() + line.size() || *end != ',') return std::nullopt;
  return run;
}

}  // namespace

std::string JournalStart(const std::string& sha256, const std::string& inputs,
                         const std::string& header) {
  return "#sweep " + sha256 + " " + inputs + "\n" + header + "\n";
}

std::string JournalBlock(long long run, std::string_view lines) {
  return std::string(lines) + "#run " + std::to_string(run) + " done " + RunSha(run, lines) + "\n";
}

JournalRead ReadJournal(std::string_view text, const std::string& sha256, const std::string& inputs,
                        const std::string& header) {
  JournalRead r;
  size_t pos = 0;
  auto next_line = [&](std::string_view& line) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;
    line = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string_view line;
  if (!next_line(line)) {
    r.fresh = true;
    return r;
  }
  if (!line.starts_with("#sweep ")) {
    r.error = "not the journal of a sweep (no '#sweep' line)";
    return r;
  }
  const std::string_view digests = line.substr(7);
  const size_t space = digests.find(' ');
  if (space == std::string_view::npos) {
    r.error = "a journal without checksums, from an older tivra-run; it cannot be trusted";
    return r;
  }
  if (digests.substr(0, space) != sha256) {
    r.error = "the journal of another sweep file (its digest differs)";
    return r;
  }
  if (digests.substr(space + 1) != inputs) {
    r.error = "the journal of other inputs (the experiment file has changed)";
    return r;
  }
  if (!next_line(line)) {
    r.fresh = true;
    return r;
  }
  if (line != header) {
    r.error = "its CSV header differs from this sweep's";
    return r;
  }
  r.keep = pos;
  // The lines of the run being read, from `pos` before them to its done line.
  long long block_run = -1;
  size_t block_start = pos;
  for (size_t line_start = pos; next_line(line); line_start = pos) {
    std::string_view tail;
    if (auto done = MarkedRun(line, tail)) {
      // A done line whose run or checksum does not match its lines ends what
      // can be trusted: the runs from there on run again.
      const std::string_view lines = text.substr(block_start, line_start - block_start);
      if (!tail.starts_with(" done ") || tail.substr(6) != RunSha(*done, lines)) break;
      if ((block_run >= 0 && block_run != *done) || r.runs.count(*done)) break;
      r.runs[*done] = JournalSpan{block_start, line_start - block_start};
      block_run = -1;
      block_start = pos;
      r.keep = pos;
      continue;
    }
    auto run = LineRun(line);
    if (!run || (block_run >= 0 && block_run != *run)) break;
    block_run = *run;
  }
  return r;
}

}  // namespace tivra::cli
