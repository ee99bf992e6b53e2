/*
 * Answers interface queries and ends the lifetime of the two run loop handlers, each deleting
 * itself when its last reference goes.
 */
#include "clap-plugins/vst3/run_loop_handlers.hpp"

namespace brovane::vst3bridge {

vst3::tresult RunLoopTimer::queryInterface(const char* iid, void** obj) {
  void* face = vst3::same_id(iid, vst3::FUnknown::iid) || vst3::same_id(iid, vst3::ITimerHandler::iid)
                   ? static_cast<vst3::ITimerHandler*>(this)
                   : nullptr;
  return answer_interface(this, face, obj);
}

// The count starts at 1 for the creator, so the object outlives whichever of creator and host
// releases first. The result is held in a local because no member may be read after the delete.
vst3::uint32 RunLoopTimer::release() {
  const vst3::uint32 left = refs_.remove();
  if (left == 0) delete this;
  return left;
}

vst3::tresult RunLoopFd::queryInterface(const char* iid, void** obj) {
  void* face = vst3::same_id(iid, vst3::FUnknown::iid) || vst3::same_id(iid, vst3::IEventHandler::iid)
                   ? static_cast<vst3::IEventHandler*>(this)
                   : nullptr;
  return answer_interface(this, face, obj);
}

vst3::uint32 RunLoopFd::release() {
  const vst3::uint32 left = refs_.remove();
  if (left == 0) delete this;
  return left;
}

}  // namespace brovane::vst3bridge
