// Parts of the validator on their own: the ELF reader on built files and on damaged
// copies, the guarded channels and the output rules of the audio buffers.
#include <elf.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "tools/plughost/elf_symbols.hpp"
#include "tools/plughost/validate_audio.hpp"

namespace brovane::plughost::validate {
namespace {

using ::testing::HasSubstr;

// Tests two parts of the validator without running the command. The ELF tests read symbol names
// from built files, then damage copies of one file in memory, one way at a time, and expect a
// message for each. The buffer tests write at chosen places in guarded channels and plant single
// bad samples in output buffers, then ask the checks what they found. This helper turns the
// reader's answer into a set, so order doesn't matter; an error is recorded as a failure and gives
// an empty set.
std::set<std::string> exports_of(const std::string& path) {
  auto r = exported_symbols_of_file(path);
  if (auto* err = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *err;
    return {};
  }
  const auto& names = std::get<std::vector<std::string>>(r);
  return std::set<std::string>(names.begin(), names.end());
}

TEST(ElfSymbols, BuiltFilesExportWhatTheirLinkKept) {
  // Whole sets are compared, so one export too many fails just as a missing one does.
  EXPECT_EQ(exports_of(BROVANE_VALIDATOR_FIXTURE), (std::set<std::string>{"clap_entry"}));
  EXPECT_EQ(exports_of(BROVANE_VALIDATOR_FIXTURE_EXPORTS),
            (std::set<std::string>{"clap_entry", "fixture_debug_hook"}));
#ifdef BROVANE_COMPRESSOR_CLAP
  EXPECT_EQ(exports_of(BROVANE_COMPRESSOR_CLAP), (std::set<std::string>{"clap_entry", "GetPluginFactory", "ModuleEntry",
                                                                        "ModuleExit", "InitDll", "ExitDll"}));
#endif
}

// Gives an empty vector when the file can't be read or is refused under the 1 GiB limit; the
// caller's size assertion turns that into a failure.
std::vector<std::byte> file_bytes(const std::string& path) {
  const auto text = platform::read_text_file(path, std::size_t{1} << 30);
  if (!text) return {};
  std::vector<std::byte> out(text->size());
  std::memcpy(out.data(), text->data(), text->size());
  return out;
}

// Copies the bytes out, so the offset needs no alignment. The range is not checked: the caller
// must know that the whole value lies inside the vector.
template <class T>
T read(const std::vector<std::byte>& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
// Callers name T themselves so that the width is the field's. Left to deduction, a size_t value
// would write 8 bytes over a 4-byte Elf64_Word and spoil the field after it.
template <class T>
void write(std::vector<std::byte>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Where the section headers of the dynamic symbols and their strings start.
struct Layout {
  // Zero means not found, since the ELF header itself sits at offset 0.
  std::size_t dynsym_header = 0;
  std::size_t strtab_header = 0;
};

// Walks the section header table for the dynamic symbols. Their sh_link is an index into the same
// table, so it becomes a byte offset the same way: with 64-byte headers, link 5 lies 320 bytes
// after e_shoff. Needs an undamaged file.
Layout layout_of(const std::vector<std::byte>& b) {
  const auto eh = read<Elf64_Ehdr>(b, 0);
  Layout l;
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const std::size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
    const auto sh = read<Elf64_Shdr>(b, at);
    if (sh.sh_type == SHT_DYNSYM) {
      l.dynsym_header = at;
      l.strtab_header = eh.e_shoff + sh.sh_link * sizeof(Elf64_Shdr);
    }
  }
  return l;
}

TEST(ElfSymbols, DamagedFilesGiveMessagesNotReadsOutsideTheBytes) {
  const std::vector<std::byte> good = file_bytes(BROVANE_VALIDATOR_FIXTURE_EXPORTS);
  ASSERT_GT(good.size(), 1024u);
  const Layout l = layout_of(good);
  ASSERT_NE(l.dynsym_header, 0u);
  const auto dynsym = read<Elf64_Shdr>(good, l.dynsym_header);

  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> damage;
    const char* message;
  };
  // Each change leaves intact what the reader must get past to reach the expected message. A cut
  // to 40 bytes, for example, keeps the magic but not the 64-byte header. A string table size
  // equal to the file size runs past the end because the table doesn't start at offset 0.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "too short for an ELF header"},
      {"cut inside the header", [](auto& b) { b.resize(40); }, "the ELF header is cut short"},
      {"not ELF", [](auto& b) { b[1] = std::byte{'X'}; }, "not an ELF file"},
      {"big-endian", [](auto& b) { b[EI_DATA] = std::byte{ELFDATA2MSB}; }, "only little-endian"},
      {"unknown class", [](auto& b) { b[EI_CLASS] = std::byte{7}; }, "the ELF class is unknown"},
      {"section headers past the end",
       [](auto& b) { write<Elf64_Off>(b, offsetof(Elf64_Ehdr, e_shoff), b.size() + 4096); },
       "the section headers lie outside the file"},
      {"section headers cut off", [](auto& b) { b.resize(read<Elf64_Ehdr>(b, 0).e_shoff + 10); },
       "a section header lies outside the file"},
      {"wrong header size", [](auto& b) { write<Elf64_Half>(b, offsetof(Elf64_Ehdr, e_shentsize), 12); },
       "the section header size is wrong"},
      {"symbols past the end",
       [&](auto& b) { write<Elf64_Off>(b, l.dynsym_header + offsetof(Elf64_Shdr, sh_offset), b.size() - 8); },
       "the dynamic symbol table lies outside the file"},
      {"string table link out of range",
       [&](auto& b) { write<Elf64_Word>(b, l.dynsym_header + offsetof(Elf64_Shdr, sh_link), 60000); },
       "names no string table"},
      {"strings past the end",
       [&](auto& b) { write<Elf64_Xword>(b, l.strtab_header + offsetof(Elf64_Shdr, sh_size), b.size()); },
       "the dynamic string table lies outside the file"},
      {"a name offset past its strings",
       [&](auto& b) {
         // Starts at the second entry, because the first in an ELF symbol table is the reserved
         // null symbol.
         for (std::size_t at = dynsym.sh_offset + sizeof(Elf64_Sym); at < dynsym.sh_offset + dynsym.sh_size;
              at += sizeof(Elf64_Sym)) {
           write<Elf64_Word>(b, at + offsetof(Elf64_Sym, st_name), 0x7fffffff);
         }
       },
       "name lies outside its string table"},
      {"no dynamic symbols",
       [&](auto& b) { write<Elf64_Word>(b, l.dynsym_header + offsetof(Elf64_Shdr, sh_type), SHT_PROGBITS); },
       "no dynamic symbol table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so damage never adds up.
    std::vector<std::byte> bytes = good;
    c.damage(bytes);
    const auto r = exported_symbols(bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_THAT(std::get<std::string>(r), HasSubstr(c.message));
  }
}

// ---- guarded channels ----

TEST(GuardedChannel, ACanaryShowsWritesOutsideTheBlockButNotInside) {
  struct Case {
    std::size_t frames, block;
    long write_at;  // relative to data(); negative: before the start
    bool intact;
  };
  // The block, not the channel, sets the limit: with 512 frames and a block of 100, frame 99 is
  // allowed and frame 100 is not. Some writes land past the channel without a crash: five floats
  // take 20 bytes, and a start on a 16-byte boundary leaves at least 12 more before the guard
  // page, so frame 6 falls in that gap.
  const Case cases[] = {
      {512, 512, 0, true},   {512, 512, 511, true}, {512, 100, 99, true},  {512, 100, 100, false},
      {512, 100, 511, false}, {513, 513, 513, false}, {5, 5, 6, false},     {512, 512, -1, false},
      {3, 1, 2, false},       {3, 1, 3, false},       {1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, block " + std::to_string(c.block) + ", write at " +
                 std::to_string(c.write_at));
    GuardedChannel ch(c.frames);
    ch.arm(c.block);
    EXPECT_TRUE(ch.intact(c.block));
    // The value has to differ from what arming left there, or the write couldn't be seen.
    ch.data()[c.write_at] = 0.25f;
    EXPECT_EQ(ch.intact(c.block), c.intact);
  }
}

TEST(GuardedChannel, StartsAlignedAndEndsOnAGuardPage) {
  for (std::size_t frames : {1u, 7u, 512u, 1000u, 16384u}) {
    GuardedChannel ch(frames);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ch.data()) % 16, 0u) << frames;
  }
  // The statement runs in a child process, and the empty pattern accepts any message. 512 floats
  // are 2048 bytes, a multiple of 16, so there is no gap and the first float past the end is on
  // the guard page. The volatile pointer keeps the store from being optimized away.
  EXPECT_DEATH(
      {
        GuardedChannel ch(512);
        volatile float* p = ch.data();
        p[512] = 1.0f;
      },
      "");
  // With 4 KiB pages, 100 floats at the end of a page leave 3696 bytes before them, or 924 floats.
  // Index -1100 goes back 4400 bytes and so leaves that page.
  EXPECT_DEATH(
      {
        GuardedChannel ch(100);
        volatile float* p = ch.data();
        p[-1100] = 1.0f;  // before the first page of the channel
      },
      "");
}

TEST(AudioBuffers, OutputRulesFindNanInfinityAndSubnormals) {
  PortLayout layout;
  clap_audio_port_info_t port{};
  port.channel_count = 2;
  layout.outputs.push_back(port);
  struct Case {
    float value;
    const char* fault;  // empty: none
  };
  // The smallest normal float still passes, while half of it is subnormal and fails; both zeros
  // pass.
  const Case cases[] = {
      {0.0f, ""},
      {-0.0f, ""},
      {1.0f, ""},
      {std::numeric_limits<float>::min(), ""},
      {std::numeric_limits<float>::quiet_NaN(), "holds NaN at frame 7"},
      {-std::numeric_limits<float>::infinity(), "holds an infinity at frame 7"},
      {std::numeric_limits<float>::denorm_min(), "holds a subnormal value at frame 7"},
      {-std::numeric_limits<float>::min() / 2.0f, "holds a subnormal value at frame 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    AudioBuffers buffers(layout, 64);
    const clap_process_t p = buffers.record(16, nullptr, nullptr, nullptr);
    // Fills the block with an ordinary value first, so the planted sample is the only one that can
    // be reported.
    for (std::uint32_t ch = 0; ch < 2; ++ch) {
      for (std::uint32_t i = 0; i < 16; ++i) p.audio_outputs[0].data32[ch][i] = 0.5f;
    }
    // The second channel at frame 7: the message must give both places, not just the kind of
    // fault.
    p.audio_outputs[0].data32[1][7] = c.value;
    const auto fault = buffers.check(16);
    if (*c.fault == '\0') {
      EXPECT_FALSE(fault.has_value()) << *fault;
    } else {
      ASSERT_TRUE(fault.has_value());
      EXPECT_THAT(*fault, HasSubstr(std::string("output port 0 channel 1 ") + c.fault));
    }
  }
}

TEST(AudioBuffers, InPlaceOutputsAreTheInputChannels) {
  PortLayout layout;
  clap_audio_port_info_t port{};
  port.channel_count = 2;
  // Names the paired port by id; the zeroed struct gives the input port id 0.
  port.in_place_pair = 0;
  layout.inputs.push_back(port);
  layout.outputs.push_back(port);
  layout.main_in_place = true;
  AudioBuffers in_place(layout, 32, true);
  const clap_process_t p = in_place.record(32, nullptr, nullptr, nullptr);
  EXPECT_EQ(p.audio_outputs[0].data32[0], p.audio_inputs[0].data32[0]);
  EXPECT_EQ(p.audio_outputs[0].data32[1], p.audio_inputs[0].data32[1]);
  // Same layout, but the last argument asks for separate buffers, so the layout's flag alone must
  // not join them.
  AudioBuffers separate(layout, 32, false);
  const clap_process_t q = separate.record(32, nullptr, nullptr, nullptr);
  EXPECT_NE(q.audio_outputs[0].data32[0], q.audio_inputs[0].data32[0]);
}

}  // namespace
}  // namespace brovane::plughost::validate
