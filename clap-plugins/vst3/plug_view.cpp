/*
 * Puts a CLAP instance's X11 editor behind the VST3 view calls. The CLAP editor is made in create,
 * given the host's window in attached, and destroyed in removed or, failing that, in close_editor;
 * attached can make it again after removed. Two flags carry that state: created_ for the editor
 * itself, attached_ for its place in the host window. Calls into the instance's gui run under the
 * owner's instance lock, which is let go before run_pending or the frame is called. Once owner_ is
 * null, the view refuses nearly all work.
 */
#include "clap-plugins/vst3/plug_view.hpp"

#include <algorithm>
#include <cstring>

#include "clap-plugins/vst3/plugin_object.hpp"

namespace brovane::vst3bridge {

PlugViewObject* PlugViewObject::create(PluginObject* owner) {
  const clap_plugin_t* plugin = owner->clap_plugin();
  const auto lock = owner->lock_instance();
  const auto* gui = static_cast<const clap_plugin_gui_t*>(
      plugin->get_extension ? plugin->get_extension(plugin, CLAP_EXT_GUI) : nullptr);
  if (!gui || !gui->is_api_supported || !gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) return nullptr;
  // Made now: hosts ask for the size before they attach.
  if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return nullptr;
  auto* view = new PlugViewObject(owner, gui);
  view->created_ = true;
  return view;
}

// close_editor needs owner_ to reach the instance, so it runs before view_gone clears the owner's
// pointer. After owner_gone both steps find a null owner_ and leave the owner alone.
PlugViewObject::~PlugViewObject() {
  close_editor();
  if (owner_) owner_->view_gone(this);
}

vst3::tresult PlugViewObject::queryInterface(const char* iid, void** obj) {
  void* face = nullptr;
  // Both bases inherit FUnknown, so one path is fixed: asking for FUnknown gives the same pointer
  // each time, which is how hosts compare identity.
  if (vst3::same_id(iid, vst3::FUnknown::iid) || vst3::same_id(iid, vst3::IPlugView::iid))
    face = static_cast<vst3::IPlugView*>(this);
  else if (vst3::same_id(iid, vst3::IPlugViewContentScaleSupport::iid))
    face = static_cast<vst3::IPlugViewContentScaleSupport*>(this);
  return answer_interface(this, face, obj);
}

vst3::uint32 PlugViewObject::release() {
  const vst3::uint32 left = refs_.remove();
  if (left == 0) delete this;
  return left;
}

void PlugViewObject::owner_gone() {
  close_editor();
  owner_ = nullptr;
}

// Shared by the destructor and owner_gone, and harmless to run twice: the flags and frame_ are
// cleared, so a second pass destroys and releases nothing more.
void PlugViewObject::close_editor() {
  if (created_ && owner_) {
    {
      const auto lock = owner_->lock_instance();
      gui_->destroy(owner_->clap_plugin());
    }
    owner_->run_pending();
  }
  created_ = false;
  attached_ = false;
  if (owner_) owner_->set_frame_run_loop(nullptr);
  if (frame_) {
    frame_->release();
    frame_ = nullptr;
  }
}

vst3::tresult PlugViewObject::isPlatformTypeSupported(vst3::FIDString type) {
  return type && std::strcmp(type, vst3::kPlatformTypeX11EmbedWindowID) == 0 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult PlugViewObject::setFrame(vst3::IPlugFrame* frame) {
  if (!owner_) return vst3::kResultFalse;
  // The new frame is referenced before the old one is released, so passing the frame already held
  // can't drop its last reference in between.
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  vst3::IRunLoop* loop = nullptr;
  if (frame_) {
    void* out = nullptr;
    if (frame_->queryInterface(vst3::IRunLoop::iid.bytes, &out) == vst3::kResultOk) loop = static_cast<vst3::IRunLoop*>(out);
  }
  owner_->set_frame_run_loop(loop);
  if (loop) loop->release();  // the owner keeps its own reference
  return vst3::kResultOk;
}

vst3::tresult PlugViewObject::attached(void* parent, vst3::FIDString type) {
  if (!owner_ || !parent || isPlatformTypeSupported(type) != vst3::kResultTrue || attached_) return vst3::kResultFalse;
  const clap_plugin_t* plugin = owner_->clap_plugin();
  {
    const auto lock = owner_->lock_instance();
    // False here only after removed, since create already made the editor. If set_parent fails
    // below, created_ stays true and a later attempt reuses that editor.
    if (!created_) {
      if (!gui_->create(plugin, CLAP_WINDOW_API_X11, false)) return vst3::kResultFalse;
      created_ = true;
    }
    // A factor given before attaching, or before the editor was made again, is applied here, ahead
    // of set_parent.
    if (scale_ > 0.0) gui_->set_scale(plugin, scale_);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = reinterpret_cast<clap_xwnd>(parent);
    if (!gui_->set_parent(plugin, &window)) return vst3::kResultFalse;
    attached_ = true;
    gui_->show(plugin);
  }
  owner_->run_pending();
  return vst3::kResultOk;
}

vst3::tresult PlugViewObject::removed() {
  if (!owner_ || !attached_) return vst3::kResultFalse;
  {
    const auto lock = owner_->lock_instance();
    gui_->hide(owner_->clap_plugin());
    gui_->destroy(owner_->clap_plugin());
  }
  // With created_ false, getSize fails and a new scale factor is only stored until attached makes
  // the editor again.
  created_ = false;
  attached_ = false;
  owner_->run_pending();
  owner_->set_frame_run_loop(nullptr);
  return vst3::kResultOk;
}

vst3::tresult PlugViewObject::getSize(vst3::ViewRect* size) {
  if (!owner_ || !size) return vst3::kInvalidArgument;
  if (!created_) return vst3::kResultFalse;
  std::uint32_t w = 0, h = 0;
  const auto lock = owner_->lock_instance();
  if (!gui_->get_size(owner_->clap_plugin(), &w, &h)) return vst3::kResultFalse;
  *size = {0, 0, static_cast<vst3::int32>(w), static_cast<vst3::int32>(h)};
  return vst3::kResultOk;
}

vst3::tresult PlugViewObject::onSize(vst3::ViewRect* new_size) {
  if (!owner_ || !new_size) return vst3::kInvalidArgument;
  const vst3::int32 w = new_size->right - new_size->left, h = new_size->bottom - new_size->top;
  if (w <= 0 || h <= 0) return vst3::kResultFalse;
  const clap_plugin_t* plugin = owner_->clap_plugin();
  std::uint32_t uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  const auto lock = owner_->lock_instance();
  // A resizable editor may round the host's size to one it accepts; a fixed-size editor gets the
  // size as asked, and set_size decides.
  if (gui_->can_resize && gui_->can_resize(plugin) && gui_->adjust_size) gui_->adjust_size(plugin, &uw, &uh);
  return gui_->set_size(plugin, uw, uh) ? vst3::kResultOk : vst3::kResultFalse;
}

void PlugViewObject::resize_frame(std::uint32_t width, std::uint32_t height) {
  if (!owner_ || !frame_ || !attached_) return;
  vst3::ViewRect rect{0, 0, static_cast<vst3::int32>(width), static_cast<vst3::int32>(height)};
  addRef();  // the host may drop the view while it resizes
  frame_->resizeView(this, &rect);
  release();
}

vst3::tresult PlugViewObject::canResize() {
  if (!owner_) return vst3::kResultFalse;
  const auto lock = owner_->lock_instance();
  return gui_->can_resize && gui_->can_resize(owner_->clap_plugin()) ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult PlugViewObject::checkSizeConstraint(vst3::ViewRect* rect) {
  if (!owner_ || !rect) return vst3::kInvalidArgument;
  // Empty or inverted rectangles count as 1 wide or high, so the unsigned cast can't wrap. Only
  // right and bottom are rewritten: left 10, right 650 asks for 640, and an answer of 600 gives
  // right 610.
  std::uint32_t w = static_cast<std::uint32_t>(std::max(rect->right - rect->left, 1));
  std::uint32_t h = static_cast<std::uint32_t>(std::max(rect->bottom - rect->top, 1));
  const auto lock = owner_->lock_instance();
  if (!gui_->adjust_size || !gui_->adjust_size(owner_->clap_plugin(), &w, &h)) return vst3::kResultFalse;
  rect->right = rect->left + static_cast<vst3::int32>(w);
  rect->bottom = rect->top + static_cast<vst3::int32>(h);
  return vst3::kResultTrue;
}

vst3::tresult PlugViewObject::setContentScaleFactor(float factor) {
  // Written as a negated test so that NaN is refused together with zero and negative factors.
  if (!(factor > 0.0f)) return vst3::kInvalidArgument;
  scale_ = factor;
  if (owner_ && created_) {
    const auto lock = owner_->lock_instance();
    gui_->set_scale(owner_->clap_plugin(), factor);
  }
  return vst3::kResultOk;
}

}  // namespace brovane::vst3bridge
