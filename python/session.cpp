#include "python/session.h"

#include <new>
#include <stdexcept>

namespace tivra::python {

MsgResult ModuleHost::MessageBox(std::string_view text, std::string_view caption,
                                 MsgButtons buttons, MsgIcon icon) {
  message_ = caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text);
  if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
  if (icon == MsgIcon::Exclamation || icon == MsgIcon::Stop) failed_ = true;
  return MsgResult::Ok;
}

bool ModuleHost::TakeFailed() {
  bool f = failed_;
  failed_ = false;
  return f;
}

std::string ModuleHost::TakeMessage() {
  std::string m = std::move(message_);
  message_.clear();
  return m;
}

Session::Session(int w, int h) : width(w), height(h) {
  host = std::make_unique<ModuleHost>(w, h);
  try {
    bitmap = std::make_unique<WindowBitmap>(std::min(w, W), h, 0);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Memory Problems!: Failure in Bitmap Allocation!");
  }
  population = std::make_unique<CAlist>(host.get(), kMaxCAs, ModuleSource());
  if (!population->Ok() || host->Destroyed()) {
    throw std::runtime_error("the population could not be made: " + host->TakeMessage());
  }
  population->SetWindowBitmap(bitmap.get());
  host->Attach(population.get(), bitmap.get());
  host->Relayout();
  threads = std::make_unique<TickThreads>(1);
}

std::mutex& EngineMutex() {
  static std::mutex m;
  return m;
}

RandomSource& ModuleSource() {
  static RandomSource source;
  return source;
}

}  // namespace tivra::python
