#include "lab/lab.h"

#include <algorithm>
#include <new>

#include "engine/ca.h"

namespace tivra::lab {

Lab::Lab(WindowHost& host, const StartUp& start) : host_(host), start_(start) {
  if (start.from != nullptr) {
    source_ = *start.from;
    seed_ = start.seed;
  } else if (start.stream != 0 && start.rng == RandomKind::kPhilox && start.seed != 0) {
    source_.Seed(RandomKind::kPhilox, start.seed, start.stream);
    seed_ = start.seed;
  } else {
    seed_ = SeedRandomSource(source_, start.rng, start.seed);
  }
  if (start.bitmap_width > 0 && start.bitmap_height > 0) {
    try {
      bitmap_ =
          std::make_unique<WindowBitmap>(start.bitmap_width, start.bitmap_height, start.background);
    } catch (const std::bad_alloc&) {
      host.MessageBox("Failure in Bitmap Allocation!", "Memory Problems!", MsgButtons::Ok,
                      MsgIcon::Exclamation);
      host.Destroy();
      return;
    }
  }
  std::unique_ptr<CAlist> population;
  try {
    population = std::make_unique<CAlist>(&host, start.records, source_);
  } catch (const std::bad_alloc&) {
    host.MessageBox("Failure in CA Allocation!", "Memory Problems!", MsgButtons::Ok,
                    MsgIcon::Exclamation);
    host.Destroy();
    return;
  }
  // A population that could not be made has shown its message and asked
  // the host to end.
  if (!population->Ok()) return;
  population_ = std::move(population);
  if (bitmap_) population_->SetWindowBitmap(bitmap_.get());
}

Lab::Lab(HeadlessHost& host, const StartUp& start) : Lab(static_cast<WindowHost&>(host), start) {
  if (!Ok()) return;
  headless_ = &host;
  host.Attach(population_.get(), bitmap_.get());
  host.Relayout();  // the first size message: lay out and clear
}

Lab::~Lab() {
  if (headless_ != nullptr) headless_->Attach(nullptr, nullptr);
}

bool Lab::WidenFocus(int cells) {
  population_->Changecount(1);
  if (!population_->FocusCA()->Widen(std::max(cells, W))) {
    host_.MessageBox("Failure in Rowbuffer Allocation!", "Memory Problems!", MsgButtons::Ok,
                     MsgIcon::Exclamation);
    return false;
  }
  if (population_->Zoom(1)) host_.Relayout();
  return true;
}

}  // namespace tivra::lab
