// The component base under the cipher and hash classes: the owner relation.
#pragma once

#include <cstddef>

namespace cipher {

// A component may be given an owner when it is made; an owner destroys the components it still
// owns when it is destroyed itself, so an owned component never outlives its owner. A component
// destroyed earlier leaves its owner's list. The list is intrusive: owning costs no allocation.
// Like the objects built on it, a component is used by one thread at a time.
class Component {
 public:
  explicit Component(Component* owner = nullptr);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Component* Owner() const { return owner_; }

 protected:
  std::size_t OwnedCount() const;

 private:
  Component* owner_ = nullptr;
  Component* firstOwned_ = nullptr;
  Component* nextSibling_ = nullptr;
  Component* previousSibling_ = nullptr;
};

}  // namespace cipher
