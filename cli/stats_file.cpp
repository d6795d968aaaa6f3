#include "cli/stats_file.h"

#include <algorithm>

#include "cli/real_text.h"

namespace tivra::cli {

bool StatsFile::Open(const std::string& path) {
  return file_.Open(path) &&
         file_.Write(
             "tick,ca,type_ca,radius,states,lambda,actual_lambda,entropy,score,fail_stripe,"
             "stripes\n");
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
  for (const WindowStats& s : merged_) file_.Write(Line(s));
}

bool StatsFile::Commit() {
  Flush();
  return file_.Commit();
}

}  // namespace tivra::cli
