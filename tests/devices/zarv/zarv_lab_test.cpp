// The lab's request lines: answers for each function and for malformed requests, and the
// spectrum file render_recipe writes.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/devices/zarv/library/zarv_lab.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"

namespace brovane::zarv {
namespace zarv_lab_test {

namespace fs = std::filesystem;

// Sends JSON request lines to zarv_lab_eval and compares the answers as text, so key order and
// number format count too. A request names a function and its arguments; the answer holds "ok" or
// "error", and some errors also carry the map as it stood. Functions with bulk results write raw
// floats to a file given as their last argument and answer with a short value. Those tests keep a
// TempDir alive while they run, read the file back through floats_of and compare it with direct
// library calls or expected sizes.
struct TempDir {
  // The process id keeps test processes running side by side apart. Two TempDir objects in one
  // process would share the folder, and the first to go would delete it for both.
  fs::path path = fs::temp_directory_path() / ("zarv-lab-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

// Reads the file in the machine's own byte order. Bytes left over after the last whole float are
// dropped, and a file that cannot be opened gives an empty vector, which then fails the caller's
// size or content check.
std::vector<float> floats_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// Covers the request format as well as single functions: "args" may be left out, function names
// are case-sensitive, and rows run from 0 to 107, so 108, -1 and 1.5 share one message. The
// render_recipe row fails because it has five numbers where six are needed.
TEST(ZarvLab, AnswersEachRequestOnOneLine) {
  struct Case {
    const char* request;
    const char* answer;
  } cases[] = {
      {R"({"fn":"nothing","args":[]})", R"({"ok":null})"},
      {R"({"fn":"nothing"})", R"({"ok":null})"},
      {R"({"fn":"recipe_row","args":[70]})",
       R"({"ok":{"name":"FM Inner Sweep","category":"fm","description":"fixed 1:2 with the inner modulator sweeping: motion inside a steady tone","kind":"fm","frames":64,"numbers":[1.0,2.0,-2.5,5.0,3.0,0.0]}})"},
      {R"({"fn":"recipe_row","args":[0]})",
       R"({"ok":{"name":"Soft Saw Stack","category":"analog","description":"three saws an octave apart fading in from the bottom","kind":"additive","frames":16,"numbers":[64.0,1.2,2.0,0.0,0.0,0.0]}})"},
      {R"({"fn":"recipe_row","args":[108]})", R"({"error":"recipe_row takes [row], a row number from 0 to 107"})"},
      {R"({"fn":"recipe_row","args":[-1]})", R"({"error":"recipe_row takes [row], a row number from 0 to 107"})"},
      {R"({"fn":"recipe_row","args":[1.5]})", R"({"error":"recipe_row takes [row], a row number from 0 to 107"})"},
      {R"({"fn":"render_recipe","args":["fm",[1,1,3,0,0],0.5,"x"]})",
       R"({"error":"render_recipe takes [kind, [p0, p1, p2, p3, p4, p5], position, file]"})"},
      {R"({"fn":"nothing","args":[1]})", R"({"error":"nothing takes no arguments"})"},
      {R"({"fn":"Nothing"})", R"({"error":"unknown function `Nothing`"})"},
      {R"({"args":[]})", R"({"error":"missing field `fn`"})"},
      {R"({"fn":3})", R"({"error":"`fn` must be a function name"})"},
      {R"({"fn":"nothing","args":{}})", R"({"error":"`args` must be an array"})"},
      {R"([1,2])", R"({"error":"a request is an object {\"fn\": name, \"args\": [...]}"})"},
      {R"({"fn":"nothing",)", nullptr},
  };
  for (const Case& c : cases) {
    const std::string answer = zarv_lab_eval(c.request);
    // A null answer marks broken JSON, where just the error form is checked and not the wording.
    if (c.answer != nullptr) {
      EXPECT_EQ(answer, c.answer) << c.request;
    } else {
      // rfind with position 0 tests the start of the string without searching the rest.
      EXPECT_EQ(answer.rfind(R"({"error":")", 0), 0u) << c.request << " gave " << answer;
    }
    // Requests and answers are lines, so a line break inside an answer would split it in two.
    EXPECT_EQ(answer.find('\n'), std::string::npos);
  }
  const std::string names = zarv_lab_eval(R"({"fn":"table_names"})");
  EXPECT_EQ(names.rfind(R"({"ok":["Basic Shapes","Saw",)", 0), 0u);
  EXPECT_NE(names.find(R"("Shift Register","User 1","User 2","User 3"]})"), std::string::npos);
}

TEST(ZarvLab, VocabularyFunctions) {
  // In the first apply_named_values row voices 40 is limited to 32, and level_db disappears
  // because -6 is its default. In the second, level_db -3 is applied before qq fails, so the error
  // still shows it in the map. active_mod_row counts from 0: argument 1 reads mod2. The qq answer
  // needs the raw string delimiter j because its text contains a closing parenthesis followed by a
  // quote, which would end a plain raw string.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"fn":"format_param_value","args":["filter1_cutoff",1234.5]})", R"({"ok":"1.23 kHz"})"},
      {R"({"fn":"format_param_value","args":["filter9_cutoff",1]})", R"({"error":"format_param_value takes [name, value]"})"},
      {R"({"fn":"format_mod_depth","args":["glide_ms",0.125]})", R"({"ok":"+12% of range"})"},
      {R"({"fn":"parse_param_value","args":["soft_clip","Yes"]})", R"({"ok":1.0})"},
      {R"({"fn":"parse_param_value","args":["nope","1"]})", R"({"ok":null})"},
      {R"({"fn":"parse_param_value","args":["soft_clip","2"]})", R"({"error":"soft_clip is on/off"})"},
      {R"({"fn":"parse_choice","args":["mod3_src","MW"]})", R"({"ok":12.0})"},
      {R"({"fn":"apply_named_values","args":[{"level_db":-12},{"level_db":-6,"voices":40}]})",
       R"({"ok":{"map":{"voices":32.0}}})"},
      {R"({"fn":"apply_named_values","args":[{},{"level_db":-3,"qq":1}]})",
       R"j({"error":"Zarv has no parameter 'qq'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)","map":{"level_db":-3.0}})j"},
      {R"({"fn":"param_to_unit","args":["glide_ms",375]})", R"({"ok":0.5})"},
      {R"({"fn":"param_from_unit","args":["env1_attack_ms",0.5]})", R"({"ok":1250.0})"},
      {R"({"fn":"fx_chain_order","args":[{"fx_pump_pos":0}]})",
       R"({"ok":["pump","dist","filter","chorus","phaser","flanger","eq","comp","delay","reverb","shimmer","dimension","shifter","resonator","gate","tape","wah"]})"},
      {R"({"fn":"active_mod_row","args":[{"mod2_src":5,"mod2_dst":1,"mod2_amt":0.5},1]})",
       R"({"ok":{"slot":1,"source":5,"dst_row":21,"amount":0.5,"via":0}})"},
      {R"({"fn":"active_mod_row","args":[{},0]})", R"({"ok":null})"},
      {R"({"fn":"macro_label","args":[{"mod1_src":15,"mod1_dst":1,"mod1_amt":1},0]})", R"({"ok":"wave"})"},
      {R"({"fn":"param_label","args":["fx_delay_time_ms"]})", R"({"ok":"fx delay time"})"},
      {R"({"fn":"capitalized_words","args":["boom-room"]})", R"({"ok":["Boom","Room"]})"},
      {R"({"fn":"describe_patch","args":[{"mode":1,"osc1_on":0},"Lead"]})",
       R"({"ok":{"free_mod_slots":32,"mods":[],"preset":"Lead","summary":"\"Lead\": mono, level -6 dB\nenv1 (amp): A 2 ms D 300 ms S 1 R 120 ms, velocity->level 0.6\nfx: none"}})"},
      {R"({"fn":"describe_patch","args":[{"mode":"mono"},null]})", R"({"error":"describe_patch takes [map, preset or null]"})"},
  };
  for (const auto& [request, answer] : cases) EXPECT_EQ(zarv_lab_eval(request), answer) << request;
  // The full list is long, so two samples stand for it: a continuous row, whose choices are null,
  // and a choice row, whose range 0 to 2 indexes its three names.
  const std::string rows = zarv_lab_eval(R"({"fn":"rows"})");
  EXPECT_EQ(rows.rfind(R"({"ok":[{"name":"level_db","unit":"dB","min":-36.0,"max":24.0,"default":-6.0,"kind":"continuous","choices":null},)", 0), 0u)
      << rows.substr(0, 200);
  EXPECT_NE(rows.find(R"({"name":"mode","unit":"enum","min":0.0,"max":2.0,"default":0.0,"kind":"choice","choices":["poly","mono","legato"]})"),
            std::string::npos);
}

TEST(ZarvLab, RenderRecipeWritesTheSpectrumAsFloatPairs) {
  TempDir dir;
  const fs::path file = dir.path / "growl.f32";
  // The path is pasted into the JSON unescaped, so the temp folder's name must not contain quotes
  // or backslashes.
  const std::string request = R"({"fn":"render_recipe","args":["growl",[0,1.5,0.3,0,0,0],0.25,")" + file.string() + "\"]}";
  EXPECT_EQ(zarv_lab_eval(request), R"({"ok":true})");
  std::vector<std::complex<float>> want(kRecipeBins);
  // The arguments repeat the request's numbers, so both sides render the same recipe at position
  // 0.25.
  render_recipe("growl", {0, 1.5f, 0.3f, 0, 0, 0}, 0.25f, want);
  const std::vector<float> got = floats_of(file);
  // Each complex bin takes two floats, the real part at 2k and the imaginary part at 2k + 1.
  ASSERT_EQ(got.size(), 2 * kRecipeBins);
  for (std::size_t k = 0; k < kRecipeBins; ++k) {
    // Exact equality works because the floats are stored as bytes and not as text; ASSERT stops at
    // the first wrong bin instead of reporting every one after it.
    ASSERT_EQ(got[2 * k], want[k].real()) << k;
    ASSERT_EQ(got[2 * k + 1], want[k].imag()) << k;
  }
  // A word that is no kind: false, and 1024 zero bins.
  EXPECT_EQ(zarv_lab_eval(R"({"fn":"render_recipe","args":["Growl",[0,1,0,0,0,0],0,")" + file.string() + "\"]}"),
            R"({"ok":false})");
  // The same file held the growl spectrum a moment ago, so this also shows that a new request
  // replaces the old contents.
  EXPECT_EQ(floats_of(file), std::vector<float>(2 * kRecipeBins, 0.0f));
  // A folder that is not there: a message, and nothing left behind.
  const std::string missing = (dir.path / "no" / "such.f32").string();
  const std::string answer = zarv_lab_eval(R"({"fn":"render_recipe","args":["fm",[1,1,3,0,0,0],0,")" + missing + "\"]}");
  EXPECT_EQ(answer.rfind(R"({"error":"could not write )", 0), 0u) << answer;
  // The one entry is growl.f32 from before: neither the file nor the missing "no" folder was
  // created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// The wavetable functions: samples in the record's order, answered by their frame count.
TEST(ZarvLab, WavetableFunctionsWriteTheirSamples) {
  TempDir dir;
  const std::string file = (dir.path / "out.f32").string();
  // args is pasted in as raw JSON and the file path is added as the last argument, so "12,0.5"
  // becomes [12,0.5,"<path>"].
  auto call = [&](const std::string& fn, const std::string& args) {
    return zarv_lab_eval(R"({"fn":")" + fn + R"(","args":[)" + args + R"(,")" + file + R"("]})");
  };
  EXPECT_EQ(call("table_spectrum", "12,0.5"), R"({"ok":{"frames":1}})");
  const HarmonicSpectrum s = table_spectrum(12, 0.5f);
  // The standard lets an array of complex floats be read as pairs of floats, real part first,
  // which is the layout of the file.
  EXPECT_EQ(floats_of(file), std::vector<float>(reinterpret_cast<const float*>(s.data()),
                                                reinterpret_cast<const float*>(s.data()) + 2 * s.size()));
  EXPECT_EQ(call("get_wavetable", "0"), R"({"ok":{"frames":4}})");
  const WavetablePtr table = get_wavetable(0);
  EXPECT_EQ(floats_of(file), std::vector<float>(table->samples.get(), table->samples.get() + table->sample_count()));
  EXPECT_EQ(call("wavetable_catalogue", "12"), R"({"ok":{"frames":48}})");
  EXPECT_EQ(floats_of(file), wavetable_catalogue(12)->samples);

  // The table is JSON text inside a JSON string, hence the escaped quotes: the lab parses the
  // request first and then this text.
  const std::string user = R"("{\"name\":\"a\",\"about\":\"\",\"frames\":2,\"harm\":1,\"data\":\"AAAAAAAA\"}")";
  EXPECT_EQ(call("build_user_table", user), R"({"ok":{"frames":2}})");
  // The 2 is the table's frame count. A built table stores each frame once per level, while the
  // preview below has a single run of kPreviewSamples per frame.
  EXPECT_EQ(floats_of(file).size(), kTableLevels * 2 * kTableStride);
  EXPECT_EQ(call("user_table_preview", user), R"({"ok":{"frames":2}})");
  EXPECT_EQ(floats_of(file).size(), 2 * kPreviewSamples);
  // The column is counted in the inner text after unescaping: in {"name":"a"} the eleventh
  // character is the quote that closes the value.
  EXPECT_EQ(call("build_user_table", R"("{\"name\":\"a\"}")"),
            R"({"error":"missing field `about` at line 1 column 11"})");
  EXPECT_EQ(call("get_wavetable", "-1"), R"({"error":"get_wavetable takes [index, file]"})");
}

TEST(ZarvLab, StateTextFunctions) {
  // parse_user_tables is lenient: it answers with three slots holding a frame count or null, keeps
  // each table in its own slot, and turns unreadable text into three nulls. read_zarv_state
  // reports a wrong type instead. write_zarv_state gives null when there is neither a name nor a
  // table, and puts preset before user whatever the request's order.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"fn":"parse_user_tables","args":[null]})", R"({"ok":[null,null,null]})"},
      {R"({"fn":"parse_user_tables","args":["{\"user\":[null,{\"name\":\"a\",\"about\":\"\",\"frames\":100,\"harm\":1,\"data\":\"\"}]}"]})",
       R"({"ok":[null,100,null]})"},
      {R"({"fn":"parse_user_tables","args":["not json"]})", R"({"ok":[null,null,null]})"},
      {R"({"fn":"read_zarv_state","args":["{}"]})", R"({"ok":{"preset":null,"user":[]}})"},
      {R"({"fn":"read_zarv_state","args":["{\"preset\":1}"]})",
       R"({"error":"invalid type: integer `1`, expected a string at line 1 column 11"})"},
      {R"({"fn":"write_zarv_state","args":[{"preset":null,"user":[null,null]}]})", R"({"ok":null})"},
      {R"({"fn":"write_zarv_state","args":[{"user":[],"preset":"P"}]})", R"({"ok":"{\"preset\":\"P\",\"user\":[]}"})"},
      {R"({"fn":"write_zarv_state","args":["P"]})", R"({"error":"write_zarv_state takes [{\"preset\", \"user\"}]"})"},
  };
  for (const auto& [request, answer] : cases) EXPECT_EQ(zarv_lab_eval(request), answer) << request;
}

TEST(ZarvLab, PresetAndPatchFunctions) {
  // In the first row the header's -2 becomes level_db, and setting osc2 level also turns osc2_on
  // to 1. With fx_order ["comp"], comp takes position 1 and the six units from dist to eq move to
  // 2 through 7. The failing read_json_patch row returns an empty map because init had already
  // cleared mode. check_mod_row limits amount 2 to 1 and counts slots from 1, unlike
  // active_mod_row; when it refuses a row, the map comes back as it was given.
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {R"({"fn":"parse_factory_presets","args":["= A | bass | d | x, y | -2\nosc2: level=0.5"]})",
       R"({"ok":[{"name":"A","category":"bass","description":"d","tags":["x","y"],"params":{"level_db":-2.0,"osc2_level":0.5,"osc2_on":1.0}}]})"},
      {R"({"fn":"parse_factory_presets","args":["= A | bass | d"]})",
       R"({"error":"presets.txt line 1: header needs name | category | description | tags"})"},
      {R"({"fn":"parse_factory_presets","args":[3]})", R"({"error":"parse_factory_presets takes [text]"})"},
      {R"({"fn":"factory_presets","args":[1]})", R"({"error":"factory_presets takes no arguments"})"},
      {R"({"fn":"find_preset_by_name","args":["qq zzzq"]})",
       R"({"error":"no preset named 'qq zzzq'. synth_presets lists them by category"})"},
      {R"({"fn":"render_preset","args":["zzzq","unused.f32"]})",
       R"({"error":"no preset named 'zzzq'. synth_presets lists them by category"})"},
      {R"({"fn":"render_preset","args":["zzzq"]})", R"({"error":"render_preset takes [name, file]"})"},
      {R"({"fn":"calibrate","args":[]})", R"({"error":"calibrate takes [path]"})"},
      {R"({"fn":"read_json_patch","args":[{"mode":1},{"params":{"glide_ms":20},"fx_order":["comp"]}]})",
       R"({"ok":{"map":{"fx_chorus_pos":4.0,"fx_comp_pos":1.0,"fx_dist_pos":2.0,"fx_eq_pos":7.0,"fx_filter_pos":3.0,"fx_flanger_pos":6.0,"fx_phaser_pos":5.0,"glide_ms":20.0,"mode":1.0},"preset":null}})"},
      {R"({"fn":"read_json_patch","args":[{"mode":1},{"init":true,"params":{"voices":[1]}}]})",
       R"({"error":"voices must be a number or a name","map":{}})"},
      {R"({"fn":"read_json_patch","args":[{"mode":"x"},{}]})", R"({"error":"read_json_patch takes [map, args]"})"},
      {R"({"fn":"check_mod_row","args":[{},"lfo1","cutoff",2,"modwheel"]})",
       R"({"ok":{"map":{"mod1_amt":1.0,"mod1_dst":33.0,"mod1_src":5.0,"mod1_via":12.0},"slot":1}})"},
      {R"({"fn":"check_mod_row","args":[{"mode":1},"none","cutoff",1,null]})",
       R"({"error":"a modulation needs a source and a destination","map":{"mode":1.0}})"},
      {R"({"fn":"check_mod_row","args":[{},"lfo1","cutoff","1",null]})",
       R"({"error":"check_mod_row takes [map, source, destination, amount, via or null]"})"},
  };
  // The request is printed on a mismatch, since the rows have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(zarv_lab_eval(c.request), c.answer) << c.request;
}

}  // namespace zarv_lab_test
}  // namespace brovane::zarv
