// The layer's own pieces on a real ImGui frame: what reaches ImGui's draw lists,
// animations, memory, tooltips, cursors, popups and frame hygiene.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "panels/ui/harness.hpp"
#include "tests/support/drawn_corners.hpp"

namespace brovane::layer_test {
namespace {

FontOptions quick_fonts() { return FontOptions{.scale = 1.0f, .system_fonts = false, .sizes = {12.0f}}; }

// Every vertex ImGui got in the frame.
std::vector<ImDrawVert> all_vertices(const FrameOutput& out) {
  std::vector<ImDrawVert> v;
  for (int i = 0; i < out.draw_data->CmdListsCount; ++i) {
    const ImDrawList* l = out.draw_data->CmdLists[i];
    v.insert(v.end(), l->VtxBuffer.Data, l->VtxBuffer.Data + l->VtxBuffer.Size);
  }
  return v;
}

TEST(Colours, PremultipliedToStraightAlpha) {
  struct Case {
    Rgba in, out;
  } cases[] = {
      {Rgba::hex(0x123456), Rgba::hex(0x123456)},
      {{64, 32, 0, 128}, {128, 64, 0, 128}},  // 64 x 255 / 128 = 127.5 rounds up
      {{10, 10, 10, 0}, {0, 0, 0, 0}},
      {{255, 200, 0, 100}, {255, 255, 0, 100}},  // over-bright premultiplied values clamp
  };
  for (const Case& c : cases) EXPECT_EQ(to_straight_alpha(c.in), c.out);

  UiHarness h({100, 100}, quick_fonts());
  const FrameOutput& out = h.frame([](Ui& ui) { ui.painter().rect_filled({10, 10, 20, 20}, 0, {64, 32, 0, 128}); });
  const std::vector<ImDrawVert> v = all_vertices(out);
  ASSERT_FALSE(v.empty());
  EXPECT_TRUE(std::any_of(v.begin(), v.end(), [](const ImDrawVert& x) { return x.col == IM_COL32(128, 64, 0, 128); }));
}

TEST(Lines, DrawnWhereTheyAreGivenWithoutHalfPixelShift) {
  UiHarness h({100, 100}, quick_fonts());
  const FrameOutput& out = h.frame([](Ui& ui) {
    ui.painter().line_segment({10, 20.5f}, {90, 20.5f}, Stroke{1.0f, Rgba::hex(0xffffff)});
  });
  const std::vector<ImDrawVert> v = all_vertices(out);
  ASSERT_FALSE(v.empty());
  float lo = 1e9f, hi = -1e9f;
  for (const ImDrawVert& x : v) {
    lo = std::min(lo, x.pos.y);
    hi = std::max(hi, x.pos.y);
  }
  EXPECT_FLOAT_EQ((lo + hi) / 2, 20.5f);  // AddLine would centre it on 21.0
}

TEST(Meshes, MoreThan65535VerticesSplitAcrossVertexOffsets) {
  std::vector<MeshVertex> verts;
  std::vector<std::uint32_t> idx;
  const int columns = 40000;  // 80000 vertices
  for (int i = 0; i < columns; ++i) {
    const float x = static_cast<float>(i) * 0.01f;
    verts.push_back({{x, 10}, Rgba::hex(0xffffff)});
    verts.push_back({{x, 20}, Rgba::hex(0xffffff)});
    if (i > 0) {
      const auto k = static_cast<std::uint32_t>(2 * i);
      idx.insert(idx.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
    }
  }
  UiHarness h({500, 100}, quick_fonts());
  const FrameOutput& out = h.frame([&](Ui& ui) { ui.painter().mesh(verts, idx); });
  const ImDrawList* l = out.draw_data->CmdLists[0];
  unsigned max_offset = 0;
  std::size_t indices = 0;
  for (const ImDrawCmd& c : l->CmdBuffer) {
    max_offset = std::max(max_offset, c.VtxOffset);
    indices += c.ElemCount;
    // Each command's indices stay inside its 16-bit window.
    for (unsigned e = 0; e < c.ElemCount; ++e) {
      ASSERT_LT(c.VtxOffset + l->IdxBuffer[static_cast<int>(c.IdxOffset + e)], static_cast<unsigned>(l->VtxBuffer.Size));
    }
  }
  EXPECT_GT(max_offset, 0u);
  EXPECT_EQ(indices, idx.size());
  // Vertices shared across a split are written once per piece.
  EXPECT_GE(static_cast<std::size_t>(l->VtxBuffer.Size), verts.size());
  EXPECT_LE(static_cast<std::size_t>(l->VtxBuffer.Size), verts.size() + 4);
}

TEST(Meshes, EveryVertexKeepsItsColourWhateverTheRuns) {
  const Rgba a = Rgba::premultiplied(40, 20, 10, 60), b = Rgba::hex(0x4fb3c8), c = Rgba::premultiplied(2, 2, 4, 5);
  const Rgba order[] = {a, b, a, b, c, a, c, c, b, b, a, c, b, a};
  std::vector<MeshVertex> verts;
  std::vector<std::uint32_t> idx;
  for (std::size_t i = 0; i < std::size(order); ++i) {
    verts.push_back({{static_cast<float>(i), static_cast<float>(i % 2) * 10.0f}, order[i]});
    if (i >= 2) idx.insert(idx.end(), {static_cast<std::uint32_t>(i - 2), static_cast<std::uint32_t>(i - 1),
                                       static_cast<std::uint32_t>(i)});
  }
  UiHarness h({100, 100}, quick_fonts());
  const std::vector<ImDrawVert> got = all_vertices(h.frame([&](Ui& ui) { ui.painter().mesh(verts, idx); }));
  ASSERT_EQ(got.size(), verts.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Rgba s = to_straight_alpha(order[i]);
    EXPECT_EQ(got[i].col, IM_COL32(s.r, s.g, s.b, s.a)) << i;
  }
}

// The corners of every triangle drawn in the frame, resolved through the commands' offsets.
std::vector<ImDrawVert> triangle_corners(const FrameOutput& out) {
  std::vector<ImDrawVert> corners;
  for (int i = 0; i < out.draw_data->CmdListsCount; ++i) {
    const ImDrawList* l = out.draw_data->CmdLists[i];
    for (const ImDrawCmd& c : l->CmdBuffer) {
      for (unsigned e = 0; e < c.ElemCount; ++e) {
        corners.push_back(l->VtxBuffer[static_cast<int>(c.VtxOffset + l->IdxBuffer[static_cast<int>(c.IdxOffset + e)])]);
      }
    }
  }
  return corners;
}

bool same_corner(const ImDrawVert& a, const ImDrawVert& b) {
  return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y && a.col == b.col;
}

TEST(Meshes, APackedMeshDrawsWhatTheMeshCallDraws) {
  // A strip past one 16-bit block, its colour changing along it, after other shapes (so
  // the blocks land at an offset into the list), packed in the frame or without a list.
  std::vector<MeshVertex> verts;
  std::vector<std::uint32_t> idx;
  for (int i = 0; i < 36000; ++i) {
    const float x = static_cast<float>(i) * 0.01f;
    const Rgba c = Rgba::premultiplied(static_cast<std::uint8_t>(i % 7 * 20), 30, 40, static_cast<std::uint8_t>(i % 3 == 0 ? 200 : 255));
    verts.push_back({{x, 10}, c});
    verts.push_back({{x, 20 + static_cast<float>(i % 5)}, c});
    if (i > 0) {
      const auto k = static_cast<std::uint32_t>(2 * i);
      idx.insert(idx.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
    }
  }
  const auto before = [](Painter& p) { p.rect_filled({1, 1, 30, 30}, 3.0f, Rgba::hex(0x123456)); };
  UiHarness h({500, 100}, quick_fonts());
  const std::vector<ImDrawVert> want = triangle_corners(h.frame([&](Ui& ui) {
    before(ui.painter());
    ui.painter().mesh(verts, idx);
  }));
  const PackedMesh headless = Painter().pack_mesh(verts, idx);
  EXPECT_GE(headless.blocks.size(), 2u);
  for (const bool in_frame : {true, false}) {
    const std::vector<ImDrawVert> got = triangle_corners(h.frame([&](Ui& ui) {
      before(ui.painter());
      ui.painter().packed_mesh(in_frame ? ui.painter().pack_mesh(verts, idx) : headless);
    }));
    ASSERT_EQ(got.size(), want.size()) << in_frame;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_corner(got[i], want[i])) << in_frame << " " << i;
  }
  // An index out of range, in a mesh of one block or of several.
  idx.push_back(static_cast<std::uint32_t>(verts.size()));
  idx.insert(idx.end(), {0, 1});
  EXPECT_TRUE(Painter().pack_mesh(verts, idx).empty());
  const std::vector<std::uint32_t> small = {0, 1, 2, 1, 3, 7};
  EXPECT_TRUE(Painter().pack_mesh(std::span(verts).first(6), small).empty());
  EXPECT_FALSE(Painter().pack_mesh(std::span(verts).first(8), small).empty());
}

TEST(Meshes, APackedMeshPackedAgainKeepsEveryColourAndChecksEveryIndex) {
  // A strip whose colours change in runs of one, two and three, packed into a mesh that held
  // a longer strip before, draws what the mesh call draws.
  const Rgba a = Rgba::premultiplied(40, 20, 10, 60), b = Rgba::hex(0x4fb3c8), c = Rgba::premultiplied(2, 2, 4, 5);
  const Rgba order[] = {a, b, a, b, c, a, c, c, b, b, a, c, b, a, a, a, c, b, c, b};
  const auto strip = [&](std::size_t n, float y, std::vector<MeshVertex>& verts, std::vector<std::uint32_t>& idx) {
    for (std::size_t i = 0; i < n; ++i) {
      verts.push_back({{static_cast<float>(i) * 4.0f, y + static_cast<float>(i % 2) * 10.0f}, order[i % std::size(order)]});
      if (i >= 2) idx.insert(idx.end(), {static_cast<std::uint32_t>(i - 2), static_cast<std::uint32_t>(i - 1),
                                         static_cast<std::uint32_t>(i)});
    }
  };
  std::vector<MeshVertex> longer, verts;
  std::vector<std::uint32_t> longer_idx, idx;
  strip(90, 40.0f, longer, longer_idx);
  strip(std::size(order), 5.0f, verts, idx);
  PackedMesh packed;
  Painter().pack_mesh(longer, longer_idx, packed);
  Painter().pack_mesh(verts, idx, packed);
  UiHarness h({400, 100}, quick_fonts());
  const std::vector<ImDrawVert> want = triangle_corners(h.frame([&](Ui& ui) { ui.painter().mesh(verts, idx); }));
  const std::vector<ImDrawVert> got = triangle_corners(h.frame([&](Ui& ui) { ui.painter().packed_mesh(packed); }));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_corner(got[i], want[i])) << i;
  // One index out of range, first, inside or at the end of a run of indices or in the
  // last ones, leaves the mesh empty.
  for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{15}, std::size_t{31}, idx.size() - 1}) {
    std::vector<std::uint32_t> bad = idx;
    bad[at] = static_cast<std::uint32_t>(verts.size());
    Painter().pack_mesh(verts, bad, packed);
    EXPECT_TRUE(packed.empty()) << at;
  }
}

TEST(Paths, DashesAndPolygonFills) {
  const Vec2 straight[] = {{0, 0}, {20, 0}};
  const auto d = dash_pieces(straight, 4, 2);
  ASSERT_EQ(d.size(), 4u);  // 0-4, 6-10, 12-16, 18-20
  EXPECT_EQ(d[1].front(), (Vec2{6, 0}));
  EXPECT_EQ(d[1].back(), (Vec2{10, 0}));
  EXPECT_EQ(d[3].front(), (Vec2{18, 0}));
  EXPECT_EQ(d[3].back(), (Vec2{20, 0}));
  const Vec2 corner[] = {{0, 0}, {3, 0}, {3, 3}};
  const auto c = dash_pieces(corner, 5, 1);
  ASSERT_EQ(c.size(), 1u);  // the dash turns the corner, the rest is one point short
  EXPECT_EQ(c[0], (std::vector<Vec2>{{0, 0}, {3, 0}, {3, 2}}));
  EXPECT_EQ(dash_pieces(straight, 0, 2).size(), 1u);
  // The painter draws each piece as its own polyline.
  const Vec2 zigzag[] = {{0, 0}, {7, 3}, {9, 3}, {9, 3}, {15, 11}, {30, 2}};
  UiHarness h({100, 100}, quick_fonts());
  const Stroke stroke{1.0f, Rgba::hex(0xd9dce1)};
  const std::vector<ImDrawVert> dashed =
      all_vertices(h.frame([&](Ui& ui) { ui.painter().dashed_polyline(zigzag, stroke, 3.0f, 2.0f); }));
  const std::vector<ImDrawVert> pieces = all_vertices(h.frame([&](Ui& ui) {
    for (const std::vector<Vec2>& piece : dash_pieces(zigzag, 3.0f, 2.0f)) ui.painter().polyline(piece, stroke);
  }));
  ASSERT_EQ(dashed.size(), pieces.size());
  EXPECT_EQ(std::memcmp(dashed.data(), pieces.data(), dashed.size() * sizeof(ImDrawVert)), 0);

  const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Vec2 arrow[] = {{0, 0}, {10, 5}, {0, 10}, {4, 5}};  // concave at (4, 5)
  EXPECT_TRUE(is_convex_polygon(square));
  EXPECT_FALSE(is_convex_polygon(arrow));
  for (bool reversed : {false, true}) {
    std::vector<Vec2> poly(std::begin(arrow), std::end(arrow));
    if (reversed) std::reverse(poly.begin(), poly.end());
    const std::vector<std::uint32_t> tri = triangulate_polygon(poly);
    ASSERT_EQ(tri.size(), 6u);
    double area = 0;
    for (std::size_t t = 0; t < tri.size(); t += 3) {
      const Vec2 a = poly[tri[t]], b = poly[tri[t + 1]], e = poly[tri[t + 2]];
      area += std::fabs((b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x)) / 2;
    }
    EXPECT_NEAR(area, 30.0, 1e-4);  // the arrow's area: 50 minus the 20 notch
  }
}

TEST(Animations, BoolMovesOverItsDurationAndAsksForFrames) {
  UiHarness h({100, 100}, quick_fonts());
  h.set_time_step(0.02);
  bool target = false;
  float value = -1;
  auto build = [&](Ui& ui) { value = ui.animate_bool(ui.make_id("hov"), target, 0.08f); };
  h.frame(build);
  EXPECT_EQ(value, 0.0f);  // first sight: the target itself
  target = true;
  std::vector<float> seen;
  for (int i = 0; i < 5; ++i) {
    const FrameOutput& out = h.frame(build);
    seen.push_back(value);
    EXPECT_EQ(out.repaint, value < 1.0f);
  }
  EXPECT_NEAR(seen[0], 0.25f, 1e-4);
  EXPECT_NEAR(seen[1], 0.5f, 1e-4);
  EXPECT_EQ(seen[3], 1.0f);
  EXPECT_EQ(seen[4], 1.0f);
}

TEST(Memory, TypedValuesUnderIds) {
  WidgetMemory m;
  const WidgetId id = WidgetId::root("x").with("drag_state");
  EXPECT_EQ(m.get<int>(id), nullptr);
  m.put(id, 5);
  ASSERT_NE(m.get<int>(id), nullptr);
  EXPECT_EQ(*m.get<int>(id), 5);
  EXPECT_EQ(m.get<double>(id), nullptr);  // another type is not there
  struct State {
    double start;
  };
  EXPECT_EQ(m.get_or<State>(id, [] { return State{2.5}; }).start, 2.5);  // replaces the int
  EXPECT_EQ(m.get<int>(id), nullptr);
  m.remove(id);
  EXPECT_FALSE(m.contains(id));
}

TEST(FrameOutput, TooltipCursorAndKeyboardWish) {
  UiHarness h({200, 200}, quick_fonts());
  auto build = [](Ui& ui) {
    const Response r = ui.interact({0, 0, 50, 50}, ui.make_id("knob"), Sense::click_and_drag());
    if (r.hovered) {
      ui.tooltip("Drag up/down \u00B7 Shift for fine");
      ui.tooltip("second");
      ui.set_cursor(CursorShape::ResizeVertical);
    }
  };
  h.move_to({10, 10});
  h.frame(build);
  const FrameOutput& out = h.frame(build);
  ASSERT_TRUE(out.tooltip);
  EXPECT_EQ(*out.tooltip, "Drag up/down \u00B7 Shift for fine");
  EXPECT_EQ(out.cursor, CursorShape::ResizeVertical);
  EXPECT_FALSE(out.wants_keyboard);
  h.move_to({150, 150});
  const FrameOutput& away = h.frame(build);
  EXPECT_FALSE(away.tooltip);
  EXPECT_EQ(away.cursor, CursorShape::Default);
}

TEST(Popups, ContextMenuOverAreasAndAClickOutsideClosesIt) {
  UiHarness h({400, 400}, quick_fonts());
  Response band, other;
  int chosen = 0;
  bool open = false;
  auto build = [&](Ui& ui) {
    other = ui.interact({200, 0, 400, 400}, ui.make_id("other"), Sense::clicks());
    band = ui.interact({0, 0, 200, 400}, ui.make_id("band"), Sense::click_and_drag());
    open = ui.context_menu(band, [&](Menu& m) {
      if (m.item("Reset band")) chosen = 1;
      if (m.item("Delete band")) chosen = 2;
    });
  };
  h.move_to({20, 20});
  h.frame(build);
  h.press(PointerButton::Secondary);
  h.frame(build);
  h.release(PointerButton::Secondary);
  h.frame(build);
  h.frame(build);
  ASSERT_TRUE(open);
  // The menu opens at the pointer; while over it, the band below is not hovered.
  h.move_to({40, 30});
  h.frames(2, build);
  EXPECT_FALSE(band.hovered);
  // A click outside closes the menu and does not reach the area under the pointer.
  h.move_to({300, 300});
  h.frame(build);
  h.press();
  h.frame(build);
  EXPECT_FALSE(other.pressed);
  h.release();
  h.frame(build);
  EXPECT_FALSE(other.clicked);
  h.frame(build);
  EXPECT_FALSE(open);
  EXPECT_EQ(chosen, 0);
}

TEST(Popups, ChoosingAnEntry) {
  UiHarness h({400, 400}, quick_fonts());
  int chosen = 0;
  auto build = [&](Ui& ui) {
    const WidgetId id = ui.make_id("menu");
    const Response r = ui.interact({0, 0, 100, 20}, ui.make_id("button"), Sense::clicks());
    if (r.clicked) ui.open_popup(id);
    ui.popup(id, {0, 20}, [&](Menu& m) {
      if (m.item("First")) chosen = 1;
      if (m.item("Second")) chosen = 2;
    });
  };
  h.click_at({10, 10}, build);
  h.frames(2, build);
  // Entries are one font line plus spacing apart; the second sits below the first.
  const float font = 13.0f;
  h.click_at({30, 20 + 8 + font + 4 + font / 2}, build);
  EXPECT_EQ(chosen, 2);
}

TEST(Frames, ExceptionsCloseTheFrameAndTheContextIsRestored) {
  UiHarness h({100, 100}, quick_fonts());
  ImGuiContext* before = ImGui::GetCurrentContext();
  const FrameOutput& bad = h.frame([](Ui& ui) {
    ui.painter().rect_filled({0, 0, 10, 10}, 0, Rgba::hex(0xff0000));
    throw std::runtime_error("panel bug");
  });
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(ImGui::GetCurrentContext(), before);
  int ran = 0;
  const FrameOutput& good = h.frame([&](Ui&) { ++ran; });
  EXPECT_FALSE(good.failed);
  EXPECT_EQ(ran, 1);

  // Two editors' contexts take turns without touching each other's state.
  UiHarness other({100, 100}, quick_fonts());
  float a = -1, b = -1;
  h.frame([&](Ui& ui) { a = ui.animate_bool(ui.make_id("x"), true, 1.0f); });
  other.frame([&](Ui& ui) { b = ui.animate_bool(ui.make_id("x"), false, 1.0f); });
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 0.0f);
}

TEST(Frames, EmptyScreenDrawsNothing) {
  UiHarness h({0, 0}, quick_fonts());
  const FrameOutput& out = h.frame([](Ui& ui) {
    ui.painter().rect_filled(ui.rect(), 4, Rgba::hex(0x202327));
    ui.painter().circle_filled({0, 0}, 5, Rgba::hex(0xffffff));
    ui.interact(ui.rect(), ui.make_id("x"), Sense::clicks());
  });
  EXPECT_FALSE(out.failed);
  EXPECT_EQ(out.draw_data->TotalVtxCount, 0);
}


// A kept run is written again exactly as drawn, wherever it lands in the list, and is
// drawn afresh when its key, its clip or its painter's recording say so.
TEST(KeptDrawings, WrittenAgainAsDrawnUntilTheKeyChanges) {
  using testing::DrawnCorner;
  using testing::drawn_corners;
  using testing::same_corners;
  UiHarness h({300, 200}, quick_fonts());
  h.context().set_recorder(nullptr);
  KeptDrawing kept;
  int drawn = 0;
  float y = 40.0f;
  Rect clip{0, 0, 300, 200};
  // What is drawn ahead of the run, so its vertices start elsewhere: nothing, a rect, or
  // a mesh that leaves too little room for the run in the 16-bit window of vertices.
  enum class Ahead { Nothing, Rect, Filler } ahead = Ahead::Nothing;
  std::vector<MeshVertex> filler;
  std::vector<std::uint32_t> filler_indices;
  for (std::uint32_t i = 0; i < 65499; ++i) {
    filler.push_back({{static_cast<float>(i % 200), static_cast<float>(i / 200 % 200)}, Rgba::hex(0x101010)});
    if (i % 3 == 2) filler_indices.insert(filler_indices.end(), {i - 2, i - 1, i});
  }
  auto run = [&](Painter& p) {
    ++drawn;
    const Vec2 line[] = {{10, y}, {60, y + 30}, {120, y - 10}, {200, y + 5}};
    p.polyline(line, Stroke{1.0f, Rgba::hex(0xf2b544)});
    p.polyline(line, Stroke{1.6f, Rgba::premultiplied(40, 30, 10, 90)});
    p.circle_filled({150, 100}, 6.0f, Rgba::hex(0x4fb3c8));
    const MeshVertex v[] = {{{10, 150}, Rgba::hex(0xffffff)}, {{50, 150}, Rgba{}}, {{30, 190}, Rgba::hex(0x123456)}};
    const std::uint32_t i[] = {0, 1, 2};
    p.mesh(v, i);
  };
  auto frame = [&](bool keep) {
    return drawn_corners(h.frame([&](Ui& ui) {
      if (ahead == Ahead::Rect) ui.painter().rect_filled({0, 0, 30, 30}, 4.0f, Rgba::hex(0x222222));
      if (ahead == Ahead::Filler) ui.painter().mesh(filler, filler_indices);
      Painter p = ui.painter().with_clip(clip);
      if (!keep) {
        run(p);
        return;
      }
      const float k = y;
      p.kept(kept, {std::as_bytes(std::span(&k, 1))}, [&] { run(p); });
    }));
  };
  const std::vector<DrawnCorner> fresh = frame(false);
  ASSERT_FALSE(fresh.empty());
  drawn = 0;
  EXPECT_TRUE(same_corners(frame(true), fresh));
  EXPECT_TRUE(kept.holds());
  ahead = Ahead::Rect;
  const std::vector<DrawnCorner> shifted = frame(false);
  drawn = 0;
  EXPECT_TRUE(same_corners(frame(true), shifted));
  EXPECT_TRUE(same_corners(frame(true), shifted));
  EXPECT_EQ(drawn, 0);  // both written from what was kept

  y = 60.0f;  // a new key
  EXPECT_TRUE(same_corners(frame(true), frame(false)));
  drawn = 0;
  frame(true);
  EXPECT_EQ(drawn, 0);
  clip = {0, 0, 100, 200};  // a new clip
  const std::vector<DrawnCorner> clipped = frame(false);
  drawn = 0;
  EXPECT_TRUE(same_corners(frame(true), clipped));
  EXPECT_EQ(drawn, 1);

  PaintRecorder recorder;  // a recording painter draws every time
  h.context().set_recorder(&recorder);
  drawn = 0;
  frame(true);
  frame(true);
  EXPECT_EQ(drawn, 2);
  EXPECT_FALSE(recorder.ops().empty());
  h.context().set_recorder(nullptr);

  // A run that would cross into the next 16-bit window of vertices starts it, so from the
  // second frame on it is kept there.
  ahead = Ahead::Filler;
  kept = KeptDrawing{};  // no size known yet
  const std::vector<DrawnCorner> crossed = frame(false);
  EXPECT_TRUE(same_corners(frame(true), crossed));  // crosses: not kept, but its size is known
  EXPECT_FALSE(kept.holds());
  EXPECT_TRUE(same_corners(frame(true), crossed));  // starts the next window: kept
  drawn = 0;
  EXPECT_TRUE(same_corners(frame(true), crossed));
  EXPECT_EQ(drawn, 0);

  // A run that opens commands of its own (a clip of its own inside) is never kept.
  drawn = 0;
  const float k = 1.0f;
  for (int n = 0; n < 3; ++n) {
    h.frame([&](Ui& ui) {
      Painter p = ui.painter();
      p.kept(kept, {std::as_bytes(std::span(&k, 1))}, [&] {
        ++drawn;
        p.rect_filled({10, 10, 40, 40}, 0.0f, Rgba::hex(0xffffff));
        p.with_clip({0, 0, 20, 20}).rect_filled({10, 10, 40, 40}, 0.0f, Rgba::hex(0x808080));
      });
    });
  }
  EXPECT_EQ(drawn, 3);
  EXPECT_FALSE(kept.holds());
}

}  // namespace
}  // namespace brovane::layer_test
