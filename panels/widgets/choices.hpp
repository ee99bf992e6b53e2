#pragma once
// The stateless choice widgets: a pill toggle, a segmented row and a dropdown select.
// Each is drawn in a rectangle the caller laid out (it takes no layout space), answers
// what the user did in this frame and writes nothing: the caller decides.
//
// Ids: the caller passes the widget id, made from the drawing area's id and its key
// parts (ui.make_id(...)); two widgets with the same id are one widget.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

// Label size of pills and segments: clamp(0.56 x height, 9, 11).
float choice_label_size(float height);

// One rounded on/off button tinted with the accent when on. Returns the area's record.
Response pill_toggle(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool on, Rgba accent);

// Equal segments, one per label; segment i's id is the row's id combined with i.
// Returns the index of a segment other than `selected` clicked this frame. An index at
// or past the number of labels selects nothing.
std::optional<std::size_t> segmented_row(Ui& ui, const Rect& rect, WidgetId id,
                                         std::span<const std::string_view> labels, std::size_t selected,
                                         Rgba accent);

// A button showing the selected item ("—" when none) with a small down triangle; a
// click opens a menu of the items. Returns the index of the item picked this frame (the
// selected one included).
std::optional<std::size_t> dropdown_select(Ui& ui, const Rect& rect, WidgetId id,
                                           std::span<const std::string_view> items, std::size_t selected);

// The popup's id of a dropdown button.
inline WidgetId dropdown_popup_id(WidgetId button) { return button.with("dropdown_popup"); }

// The item lines of an open choice popup (also for choice buttons drawn by panels
// themselves): one selectable line per item, marked when it is `selected`.
std::optional<std::size_t> choice_menu_items(Menu& menu, std::span<const std::string_view> items,
                                             std::size_t selected);

}  // namespace brovane
