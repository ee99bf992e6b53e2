#pragma once
// The editor of a VST3 object: an IPlugView over the CLAP instance's "clap.gui", embedded
// in the host's X window ("X11EmbedWindowID" only). Its timers and fds go through the
// run loop of the host's frame (or of the host context).
#include "clap-plugins/vst3/ref_counted.hpp"
#include "platform/clap/clap.h"
#include "platform/vst3/vst3_interfaces.hpp"

namespace brovane::vst3bridge {

class PluginObject;

class PlugViewObject final : public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport {
 public:
  // A view with one reference, or null when the instance offers no embedded X11 editor.
  static PlugViewObject* create(PluginObject* owner);

  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return refs_.add(); }
  vst3::uint32 release() override;

  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
  vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
  vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* new_size) override;
  vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override;
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;
  vst3::tresult setContentScaleFactor(float factor) override;

  // Asks the host's frame for this size (the instance asked for it); the host answers
  // with onSize.
  void resize_frame(std::uint32_t width, std::uint32_t height);
  bool in_host_window() const { return attached_ && frame_; }
  // The owner is going away first: the view detaches and does nothing more.
  void owner_gone();

 private:
  PlugViewObject(PluginObject* owner, const clap_plugin_gui_t* gui) : owner_(owner), gui_(gui) {}
  ~PlugViewObject();
  void close_editor();

  RefCount refs_;
  PluginObject* owner_;
  const clap_plugin_gui_t* gui_;
  vst3::IPlugFrame* frame_ = nullptr;
  bool created_ = false;   // the CLAP editor exists
  bool attached_ = false;  // and sits in the host's window
  double scale_ = 0.0;  // 0: none given
};

}  // namespace brovane::vst3bridge
