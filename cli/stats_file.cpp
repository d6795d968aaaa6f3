#include "cli/stats_file.h"

#include <algorithm>

#include "cli/real_text.h"

namespace tivra::cli {

StatsFile::StatsFile(std::FILE* file) : file_(file) {
  std::fputs(
      "tick,ca,type_ca,radius,states,lambda,actual_lambda,entropy,score,fail_stripe,stripes\n",
      file_);
}

StatsFile::~StatsFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void StatsFile::WindowClosed(const WindowStats& stats) {
  if (stats.ca >= 0 && stats.ca < kMaxCAs) pending_[stats.ca].push_back(stats);
}

std::string StatsFile::Line(const WindowStats& s) {
  std::string line = std::to_string(s.tick) + ',' + std::to_string(s.ca) + ',' +
                     std::to_string(s.type_ca) + ',' + std::to_string(s.radius) + ',' +
                     std::to_string(s.states) + ',' + RealText(s.lambda) + ',' +
                     RealText(s.actual_lambda) + ',' + RealText(s.entropy) + ',' +
                     RealText(s.score) + ',' + RealText(s.fail_stripe) + ',';
  if (s.stripes >= 0) line += std::to_string(s.stripes);
  line += '\n';
  return line;
}

void StatsFile::Flush() {
  merged_.clear();
  for (std::vector<WindowStats>& p : pending_) {
    merged_.insert(merged_.end(), p.begin(), p.end());
    p.clear();
  }
  std::stable_sort(merged_.begin(), merged_.end(), [](const WindowStats& a, const WindowStats& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.ca < b.ca;
  });
  for (const WindowStats& s : merged_) {
    const std::string line = Line(s);
    std::fwrite(line.data(), 1, line.size(), file_);
  }
}

bool StatsFile::Close() {
  Flush();
  const bool failed = std::ferror(file_) != 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return !failed && closed;
}

}  // namespace tivra::cli
