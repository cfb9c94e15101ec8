#include "cipher/component.h"

namespace cipher {

Component::Component(Component* owner) : owner_(owner) {
  if (owner_ != nullptr) {
    nextSibling_ = owner_->firstOwned_;
    if (nextSibling_ != nullptr) nextSibling_->previousSibling_ = this;
    owner_->firstOwned_ = this;
  }
}

Component::~Component() {
  // Owned components first; each one unlinks itself from this list as it goes.
  while (firstOwned_ != nullptr) delete firstOwned_;
  if (owner_ != nullptr) {
    if (previousSibling_ != nullptr) {
      previousSibling_->nextSibling_ = nextSibling_;
    } else {
      owner_->firstOwned_ = nextSibling_;
    }
    if (nextSibling_ != nullptr) nextSibling_->previousSibling_ = previousSibling_;
  }
}

std::size_t Component::OwnedCount() const {
  std::size_t count = 0;
  for (const Component* c = firstOwned_; c != nullptr; c = c->nextSibling_) ++count;
  return count;
}

}  // namespace cipher
