#pragma once
// Reaching outside the plug-in: a clickable text that opens a web address in the
// default browser, and a request for the editor's file-open dialog.
#include <span>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr float kLinkTextSize = 11.0f;

// Asks the system to open a web address with the default handler; failures are
// ignored (the click then has no visible effect).
void open_url(std::string_view address);

// What open_url hands the address to (the platform's opener unless replaced, for
// tests). Returns the previous opener; nullptr restores the platform's.
using UrlOpener = void (*)(std::string_view address);
UrlOpener set_url_opener(UrlOpener opener);

// A text at 11 points anchored at (x, y); hovered it takes the hover colour, an
// underline and the pointing hand; a click opens `address`. The widget id is the area's
// id with "panel_link" and the salt, so links can share an area. The hit area is the
// text's rectangle grown by 2 points. Returns the text's rectangle.
Rect panel_link(Ui& ui, float x, float y, Align2 align, std::string_view text, std::string_view address,
                std::string_view salt, Rgba colour, Rgba hover_colour);

// Leaves a file-open request in the editor (replacing one still pending); the chosen
// path comes back under `tag`. Extensions are given without dots.
void request_file_picker(EditorSurface& editor, std::string_view tag, std::string_view title,
                         std::string_view filter_name, std::span<const std::string_view> extensions);

}  // namespace brovane
