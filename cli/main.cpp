// tivra-run: the population and its engine without a window. Start-up
// mirrors the main window's creation, so a run from --seed N draws exactly
// the random numbers the program draws after seeding with N.

#include <unistd.h>

#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/state_json.h"
#include "cli/sweep.h"
#include "cli/sweep_options.h"
#include "cli/terminal_host.h"
#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"

namespace tivra::cli {
namespace {

constexpr int kUsageError = 2;
constexpr int kFileError = 1;

int FileError(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "tivra-run: %s: %s\n", file.c_str(), why.c_str());
  return kFileError;
}

// Readable before the engine tries it, so that the message can say why not.
bool Readable(const std::string& file, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void WriteRow(std::FILE* out, const CA& ca) {
  std::string line;
  line.reserve(static_cast<size_t>(ca.horz_count) * 4 + 1);
  for (int i = 0; i < ca.horz_count; ++i) {
    if (i) line += ',';
    line += std::to_string(ca.source_row[i]);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

bool WritePng(const std::string& file, const WindowSurface& window, int width, int height) {
  const Raster& r = window.Pixels();
  width = std::min(width, r.Width());
  height = std::min(height, r.Height());
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return false;
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(y), r.Row(y), static_cast<size_t>(width) * sizeof(uint32_t));
  }
  QImageWriter writer(QString::fromLocal8Bit(file.c_str()), "png");
  return writer.write(image);
}

int Run(const Options& o) {
  TerminalHost host(o.width, o.height, o.overwrite);

  RunInfo info;
  if (o.seed) {
    rseed(static_cast<uint16_t>(*o.seed));
    info.seed = static_cast<uint16_t>(*o.seed);
  } else {
    info.seed = Randomize();
  }

  std::unique_ptr<WindowBitmap> bitmap;
  try {
    bitmap = std::make_unique<WindowBitmap>(std::min(o.width, W), o.height, 0);
  } catch (const std::bad_alloc&) {
    host.MessageBox("Failure in Bitmap Allocation!", "Memory Problems!", MsgButtons::Ok,
                    MsgIcon::Exclamation);
    return kFileError;
  }
  auto population = std::make_unique<CAlist>(&host, kMaxCAs);
  if (!population->Ok() || host.Destroyed()) return kFileError;
  population->SetWindowBitmap(bitmap.get());
  host.Attach(population.get(), bitmap.get());
  host.Relayout();  // the first size message: lay out and clear

  std::string why;
  if (!o.experiment.empty()) {
    if (!Readable(o.experiment, why)) return FileError(o.experiment, why);
    population->Loadall(o.experiment);
    if (host.TakeFailure()) return FileError(o.experiment, "not a readable experiment file");
  }
  if (!o.load.empty()) {
    if (!Readable(o.load, why)) return FileError(o.load, why);
    population->Loadindividual(o.load, population->FocusCA());
    if (host.TakeFailure()) return FileError(o.load, "not a readable CA file");
  }
  if (o.zoom && population->Zoom(1)) host.Relayout();

  std::FILE* rows = nullptr;
  if (!o.rows.empty()) {
    rows = std::fopen(o.rows.c_str(), "wb");
    if (rows == nullptr)
      return FileError(o.rows, std::string("cannot be written: ") + std::strerror(errno));
  }
  Progress progress(o.ticks, isatty(STDERR_FILENO) != 0);
  WindowSurface& hdc = bitmap->Window();
  for (long long t = 0; t < o.ticks; ++t) {
    population->Update_and_Show(hdc);
    hdc.TakeDamage();
    update_flag = 0;
    info.ticks = t + 1;
    if (rows) WriteRow(rows, *population->FocusCA());
    progress.Tick(info.ticks);
  }
  progress.Done();
  if (rows && (std::ferror(rows) | std::fclose(rows))) return FileError(o.rows, "write failed");

  if (!o.state.empty()) {
    std::ofstream out(o.state, std::ios::binary);
    if (out) WriteStateJson(out, *population, info);
    out.close();
    if (!out) return FileError(o.state, "cannot be written");
  }
  if (!o.png.empty() && !WritePng(o.png, hdc, o.width, o.height)) {
    return FileError(o.png, "cannot be written as PNG");
  }
  if (!o.save.empty()) {
    population->Saveindividual(o.save, population->FocusCA());
    if (host.TakeDeclined()) return FileError(o.save, "exists; not overwritten (use --overwrite)");
    if (host.TakeFailure()) return FileError(o.save, "cannot be written");
  }
  if (!o.save_experiment.empty()) {
    population->Saveall(o.save_experiment);
    if (host.TakeDeclined()) {
      return FileError(o.save_experiment, "exists; not overwritten (use --overwrite)");
    }
    if (host.TakeFailure()) return FileError(o.save_experiment, "cannot be written");
  }
  return 0;
}

}  // namespace
}  // namespace tivra::cli

int main(int argc, char** argv) {
  using namespace tivra::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (IsSweepCommand(args)) {
    SweepParseResult sweep = ParseSweepOptions(args);
    if (!sweep.error.empty()) {
      std::fprintf(stderr, "tivra-run: %s\n%s", sweep.error.c_str(), kSweepUsage);
      return kUsageError;
    }
    return sweep.options.merge ? RunMerge(sweep.options) : RunSweep(sweep.options);
  }
  ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tivra-run: %s\n%s", parsed.error.c_str(), kUsage);
    return kUsageError;
  }
  if (parsed.options.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kSweepUsage, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::puts("tivra-run 1.0.0");
    return 0;
  }
  return Run(parsed.options);
}
