/*
 * Draws clickable text links, hands their addresses to a replaceable opener, and passes file-open
 * requests to the editor. panel_link has to lay out the text first, since its size gives both the
 * anchored position and the hit area; the hover state from that area then picks the colour. The
 * opener is one atomic pointer shared by the whole process, so replacing it affects every link.
 */
#include "panels/widgets/links.hpp"

#include <atomic>
#include <string>

#include "panels/widgets/colour_mix.hpp"
#include "platform/links/open_url.hpp"

namespace brovane {

namespace {

void platform_opener(std::string_view address) { (void)platform::open_url(address); }

// Never null: set_url_opener puts the platform opener in place of a null argument, so open_url
// calls it unchecked.
std::atomic<UrlOpener> g_opener{&platform_opener};

}  // namespace

void open_url(std::string_view address) { g_opener.load(std::memory_order_relaxed)(address); }

UrlOpener set_url_opener(UrlOpener opener) {
  return g_opener.exchange(opener != nullptr ? opener : &platform_opener, std::memory_order_relaxed);
}

Rect panel_link(Ui& ui, float x, float y, Align2 align, std::string_view text, std::string_view address,
                std::string_view salt, Rgba colour, Rgba hover_colour) {
  TextRun run;
  run.text = text;
  run.size = kLinkTextSize;
  run.colour = colour;
  const Galley g = layout_text(ui.fonts(), run);
  const Vec2 pos = anchor_block({x, y}, align, g.size);
  const Rect box = Rect::from_min_size(pos, g.size);
  const Response r = ui.interact(box.expand(2.0f), ui.make_id("panel_link", salt), Sense::clicks());
  Painter& p = ui.painter();
  p.galley(anchor_block({box.left, box.center().y}, Align2::left_centre(), g.size), g,
           r.hovered ? hover_colour : colour);
  if (r.hovered) {
    // 153 / 255 makes the underline 60% opaque, whatever alpha the hover colour carries.
    p.line_segment({box.left, box.bottom}, {box.right, box.bottom}, Stroke{1.0f, at_alpha(hover_colour, 153)});
    ui.set_cursor(CursorShape::PointingHand);
  }
  if (r.clicked) open_url(address);
  return box;
}

void request_file_picker(EditorSurface& editor, std::string_view tag, std::string_view title,
                         std::string_view filter_name, std::span<const std::string_view> extensions) {
  FilePickerRequest req;
  req.tag = tag;
  req.title = title;
  req.filter_name = filter_name;
  req.extensions.assign(extensions.begin(), extensions.end());
  editor.request_file_picker(std::move(req));
}

}  // namespace brovane
