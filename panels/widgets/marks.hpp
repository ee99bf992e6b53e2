#pragma once
// Device marks of the chord tool Tamrisk, the drum machine Thrumel and the sampled
// instrument player Kesh. Each mark's texture is looked up once per toolkit context
// under its memory key alone (shared by every panel of the context). This build embeds
// no mark images, so every entry is "none": Tamrisk's and Kesh's marks are absent and
// Thrumel's is always its vector form.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

enum class DeviceMark : std::uint8_t { Tamrisk, Thrumel, Kesh };

// The cached entry: a texture with its size, or none (texture 0) when no image decodes.
struct MarkTexture {
  std::uint64_t texture = 0;
  int width = 0;
  int height = 0;
  bool available() const { return texture != 0; }
};

// Decodes PNG bytes as RGBA and makes the context's texture of them: none when they do not
// decode, 0 when no renderer runs in the context.
std::optional<std::uint64_t> png_texture(Ui& ui, std::span<const std::uint8_t> png);

// A mark image decoded once per context and kept under `key`: failed when the bytes did
// not decode or no renderer could take them (the vector form is drawn then). `decodes`,
// when given, counts the decodings.
struct ImageMarkEntry {
  bool failed = false;
  std::uint64_t texture = 0;
};
const ImageMarkEntry& image_mark_entry(Ui& ui, std::string_view key, std::span<const std::uint8_t> png,
                                       std::atomic<std::uint64_t>* decodes = nullptr);
// The entry's image over `r`; false (nothing painted) when it failed.
bool paint_image_mark(Ui& ui, Painter& p, const Rect& r, std::string_view key, std::string_view png,
                      std::atomic<std::uint64_t>* decodes = nullptr);

std::string_view mark_memory_key(DeviceMark mark);  // "tamrisk-mark-texture" ...
std::string_view mark_texture_name(DeviceMark mark);  // "tamrisk-mark" ...

// The context's entry for a mark, made on first use.
const MarkTexture& mark_texture(Ui& ui, DeviceMark mark);

// Tamrisk and Kesh: the image over `r` when available, else nothing.
void load_mark_texture(Ui& ui, DeviceMark mark, const Rect& r);
// Kesh's mark with a painter alone (the icon painter): the image is never available
// without a context, so nothing is painted.
void paint_kesh_mark(Painter& p, const Rect& r);

// Thrumel: the image only for the accent #f2b544 in a rectangle at least 48 wide with a
// texture at hand; the vector mark in the accent otherwise.
inline constexpr Rgba kThrumelImageAccent = Rgba::hex(0xf2b544);
void load_thrumel_mark(Ui& ui, Painter& p, const Rect& r, Rgba accent);
// Whether Thrumel's image (rather than the vector mark) is painted.
bool thrumel_uses_image(const MarkTexture& entry, const Rect& r, Rgba accent);

// The vector mark: a faint ring, a zigzag bolt with a glow and three sparks.
void paint_thrumel_mark(Painter& p, const Rect& r, Rgba accent);

}  // namespace brovane
