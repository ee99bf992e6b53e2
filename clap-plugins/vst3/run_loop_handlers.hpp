#pragma once
// The handler objects we register on a host's run loop: a timer (our idle timer or one
// of the instance's CLAP timers) and a file-descriptor watch. Each is a refcounted
// object of its own, since the host keeps a reference while it is registered; the owner
// detaches it before letting go so a late call does nothing.
#include <functional>

#include "clap-plugins/vst3/ref_counted.hpp"
#include "platform/vst3/vst3_interfaces.hpp"

namespace brovane::vst3bridge {

class RunLoopTimer final : public vst3::ITimerHandler {
 public:
  explicit RunLoopTimer(std::function<void()> on_timer) : on_timer_(std::move(on_timer)) {}
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return refs_.add(); }
  vst3::uint32 release() override;
  void onTimer() override {
    if (on_timer_) on_timer_();
  }
  void detach() { on_timer_ = nullptr; }

 private:
  ~RunLoopTimer() = default;
  RefCount refs_;
  std::function<void()> on_timer_;
};

class RunLoopFd final : public vst3::IEventHandler {
 public:
  explicit RunLoopFd(std::function<void(int)> on_fd) : on_fd_(std::move(on_fd)) {}
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return refs_.add(); }
  vst3::uint32 release() override;
  void onFDIsSet(vst3::FileDescriptor fd) override {
    if (on_fd_) on_fd_(fd);
  }
  void detach() { on_fd_ = nullptr; }

 private:
  ~RunLoopFd() = default;
  RefCount refs_;
  std::function<void(int)> on_fd_;
};

}  // namespace brovane::vst3bridge
