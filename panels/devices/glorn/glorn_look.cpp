/*
 * Reads live values with a fallback of zero and paints the frame whose returned rectangle the
 * sections build on.
 */
#include "panels/devices/glorn/glorn_look.hpp"

#include "engine/dsp/tap.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

// A missing tap or an index past the last slot also gives 0, so painters need no checks of their
// own.
float GlornLive::slot(std::size_t i) const {
  if (tap == nullptr || i >= kLevelSlots) return 0.0f;
  return finite_or_zero(tap->level(i));
}

// The null test is needed: without a tap, slot gives 0, which would pass as awake.
bool GlornLive::live() const { return tap != nullptr && slot(14) < 0.5f; }

Rect glorn_section_frame(Painter& p, const Rect& r, std::string_view title, Rgba accent) {
  using namespace glorn_ui;
  p.rect_filled(r, 7.0f, kSectionFill);
  p.rect_filled({r.left, r.top, r.right, r.top + 26.0f}, CornerRadii(7.0f, 7.0f, 0.0f, 0.0f), kHeaderBand);
  p.rect_stroke(r, 7.0f, Stroke{1.0f, kOuterEdge}, StrokeAlign::Outside);
  p.rect_stroke(r.shrink(0.5f), 7.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
  p.rect_filled({r.left + 10.0f, r.top + 9.0f, r.left + 13.0f, r.top + 18.0f}, 1.0f, accent);
  label_at(p, r.left + 19.0f, r.top + 13.5f, Align2::left_centre(), title, kDim);
  return {r.left + 10.0f, r.top + 28.0f, r.right - 10.0f, r.bottom - 8.0f};
}

}  // namespace brovane
