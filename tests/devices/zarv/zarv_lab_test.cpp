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

namespace brovane::zarv {
namespace zarv_lab_test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("zarv-lab-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<float> floats_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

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
    if (c.answer != nullptr) {
      EXPECT_EQ(answer, c.answer) << c.request;
    } else {
      EXPECT_EQ(answer.rfind(R"({"error":")", 0), 0u) << c.request << " gave " << answer;
    }
    EXPECT_EQ(answer.find('\n'), std::string::npos);
  }
  const std::string names = zarv_lab_eval(R"({"fn":"table_names"})");
  EXPECT_EQ(names.rfind(R"({"ok":["Basic Shapes","Saw",)", 0), 0u);
  EXPECT_NE(names.find(R"("Shift Register","User 1","User 2","User 3"]})"), std::string::npos);
}

TEST(ZarvLab, RenderRecipeWritesTheSpectrumAsFloatPairs) {
  TempDir dir;
  const fs::path file = dir.path / "growl.f32";
  const std::string request = R"({"fn":"render_recipe","args":["growl",[0,1.5,0.3,0,0,0],0.25,")" + file.string() + "\"]}";
  EXPECT_EQ(zarv_lab_eval(request), R"({"ok":true})");
  std::vector<std::complex<float>> want(kRecipeBins);
  render_recipe("growl", {0, 1.5f, 0.3f, 0, 0, 0}, 0.25f, want);
  const std::vector<float> got = floats_of(file);
  ASSERT_EQ(got.size(), 2 * kRecipeBins);
  for (std::size_t k = 0; k < kRecipeBins; ++k) {
    ASSERT_EQ(got[2 * k], want[k].real()) << k;
    ASSERT_EQ(got[2 * k + 1], want[k].imag()) << k;
  }
  // A word that is no kind: false, and 1024 zero bins.
  EXPECT_EQ(zarv_lab_eval(R"({"fn":"render_recipe","args":["Growl",[0,1,0,0,0,0],0,")" + file.string() + "\"]}"),
            R"({"ok":false})");
  EXPECT_EQ(floats_of(file), std::vector<float>(2 * kRecipeBins, 0.0f));
  // A folder that is not there: a message, and nothing left behind.
  const std::string missing = (dir.path / "no" / "such.f32").string();
  const std::string answer = zarv_lab_eval(R"({"fn":"render_recipe","args":["fm",[1,1,3,0,0,0],0,")" + missing + "\"]}");
  EXPECT_EQ(answer.rfind(R"({"error":"could not write )", 0), 0u) << answer;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace zarv_lab_test
}  // namespace brovane::zarv
