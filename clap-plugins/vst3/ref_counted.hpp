#pragma once
// The reference count every object we hand to a VST3 host carries.
#include <atomic>

#include "platform/vst3/vst3_types.hpp"

namespace brovane::vst3bridge {

class RefCount {
 public:
  vst3::uint32 add() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after release; the caller destroys the object at 0.
  vst3::uint32 remove() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<vst3::uint32> count_{1};
};

// queryInterface's rule: sets *obj (null on failure) and adds a reference on success.
template <class Object>
vst3::tresult answer_interface(Object* object, void* face, void** obj) {
  if (!obj) return vst3::kInvalidArgument;
  *obj = face;
  if (!face) return vst3::kNoInterface;
  object->addRef();
  return vst3::kResultOk;
}

}  // namespace brovane::vst3bridge
