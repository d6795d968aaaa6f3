#include "cli/progress.h"

#include <cstdio>

namespace tivra::cli {

namespace {
constexpr auto kQuietFor = std::chrono::seconds(2);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kBarWidth = 40;
}  // namespace

void Progress::Draw(long long done) {
  auto now = Clock::now();
  if (now - start_ < kQuietFor || (shown_ && now - last_ < kRedrawEvery)) return;
  last_ = now;
  shown_ = true;
  double part = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
  int filled = static_cast<int>(part * kBarWidth);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = '\0';
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = seconds > 0 ? static_cast<double>(done - already_) / seconds : 0.0;
  char left[64] = "";
  if (rate > 0 && done < total_) {
    auto s = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
    std::snprintf(left, sizeof left, ", %lld:%02lld:%02lld left", s / 3600, s / 60 % 60, s % 60);
  }
  std::fprintf(stderr, "\r[%s] %3d%% %lld/%lld %s, %.*f %s/s%s\x1b[K", bar,
               static_cast<int>(part * 100.0), done, total_, unit_, rate < 10 ? 1 : 0, rate, unit_,
               left);
  std::fflush(stderr);
}

void Progress::Done() {
  if (!shown_) return;
  last_ = start_;  // the final state is always drawn
  Draw(total_);
  std::fputc('\n', stderr);
}

}  // namespace tivra::cli
