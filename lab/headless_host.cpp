#include "lab/headless_host.h"

namespace tivra::lab {

void HeadlessHost::Clear() {
  if (population_ == nullptr || bitmap_ == nullptr) return;
  population_->ClearPicture(bitmap_->Window(), size_.width, size_.height);
}

void HeadlessHost::Relayout() {
  if (population_ == nullptr) return;
  population_->SetSleep(0);
  population_->Locate(size_.width, size_.height);
  Clear();
}

bool HeadlessHost::TakeFailure() {
  const bool f = failure_;
  failure_ = false;
  return f;
}

}  // namespace tivra::lab
