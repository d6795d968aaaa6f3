#include "cli/sweep_journal.h"

#include <charconv>
#include <optional>

namespace tivra::cli {
namespace {

// The run number a CSV line or a done line names, if it has that form.
std::optional<long long> LineRun(std::string_view line) {
  long long run = -1;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
  if (ec != std::errc() || end == line.data() || run < 0) return std::nullopt;
  if (end == line.data() + line.size() || *end != ',') return std::nullopt;
  return run;
}

std::optional<long long> DoneRun(std::string_view line) {
  constexpr std::string_view kHead = "#run ", kTail = " done";
  if (line.size() <= kHead.size() + kTail.size() || !line.starts_with(kHead) ||
      !line.ends_with(kTail)) {
    return std::nullopt;
  }
  std::string_view digits = line.substr(kHead.size(), line.size() - kHead.size() - kTail.size());
  long long run = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), run);
  if (ec != std::errc() || end != digits.data() + digits.size() || run < 0) return std::nullopt;
  return run;
}

}  // namespace

std::string JournalStart(const std::string& sha256, const std::string& header) {
  return "#sweep " + sha256 + "\n" + header + "\n";
}

std::string JournalBlock(long long run, const std::string& lines) {
  return lines + "#run " + std::to_string(run) + " done\n";
}

JournalRead ReadJournal(std::string_view text, const std::string& sha256,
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
  if (line.substr(7) != sha256) {
    r.error = "the journal of another sweep file (its digest differs)";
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
    if (auto done = DoneRun(line)) {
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
