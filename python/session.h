#pragma once
// One population as the runner makes it, owned by the Python objects that
// look into it: its window host, its bitmap and its worker threads. Every
// engine call of the module holds the module lock (EngineLock), as the
// engine's one random source is shared by all populations.

#include <memory>
#include <mutex>
#include <string>

#include "engine/calist.h"
#include "engine/random_source.h"
#include "engine/tick_threads.h"
#include "lab/terminal_host.h"
#include "render/bitmap.h"

namespace tivra::python {

// The window host of a module population: as the runner's, but quiet. It
// answers Yes to the overwrite question and keeps the last message shown
// for the exception or warning the module raises.
class ModuleHost : public lab::TerminalHost {
 public:
  ModuleHost(int width, int height) : TerminalHost(width, height, true) {}
  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override;
  // The last message ("Caption: text"), cleared by the call.
  std::string TakeMessage();
  // A message reported a failure since the last call; clears the mark.
  bool TakeFailed();

 private:
  std::string message_;
  bool failed_ = false;
};

struct Session {
  // The start-up population of a window of width x height; false in `ok`
  // when it could not be made (the message in `why`).
  Session(int width, int height);
  std::unique_ptr<ModuleHost> host;
  std::unique_ptr<WindowBitmap> bitmap;
  std::unique_ptr<CAlist> population;
  std::unique_ptr<TickThreads> threads;
  uint64_t seed = 0;
  RandomKind rng = RandomKind::kPhilox;
  long long ticks = 0;
  int width = 0, height = 0;
};

// The module lock: one engine call at a time.
std::mutex& EngineMutex();

// The one source the module's CAs and populations draw from, in the order
// they are made; under the module lock.
RandomSource& ModuleSource();

}  // namespace tivra::python
