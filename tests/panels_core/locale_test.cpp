// Value texts and parsing must not follow the process locale: under a locale with a
// decimal comma they still print and read "3.5".
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/value_text.hpp"
#include "tests/support/test_file.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#include "tests/support/test_file.hpp"
#endif

extern char** environ;

namespace brovane {
namespace {

// Makes de_DE.UTF-8 available: the system's if installed, else one compiled with
// localedef into the build folder (LOCPATH).
bool enter_decimal_comma_locale() {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return true;
  // Beside the test program, whatever folder it was started from.
  const std::filesystem::path dir = brovane_test_file("test-locales");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string out = (dir / "de_DE.UTF-8").string();
  if (!std::filesystem::exists(out)) {
    char arg0[] = "localedef", arg1[] = "-i", arg2[] = "de_DE", arg3[] = "-f", arg4[] = "UTF-8";
    std::string target = out;
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // glibc keeps a parsed LOCPATH for the life of the process
#endif
    const bool ok = enter_decimal_comma_locale();
    if (ok) {
      try {
        std::locale::global(std::locale("de_DE.UTF-8"));
      } catch (...) {
        // The C locale alone already changes printf and strtod.
      }
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (!ok) GTEST_SKIP() << "no de_DE.UTF-8 locale could be made";
  }
  void TearDown() override {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }
};

TEST_F(DecimalCommaLocale, TextsAndParsingStayWithThePoint) {
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 3.5);
  ASSERT_STREQ(probe, "3,5") << "the locale is not in force";

  EXPECT_EQ(format_value_by_kind(UnitKind::Db, -12.5), "-12.5 dB");
  EXPECT_EQ(format_value_by_kind(UnitKind::Hz, 1250), "1.25 kHz");
  EXPECT_EQ(format_value_by_kind(UnitKind::Ms, 12.5), "12.5 ms");
  EXPECT_EQ(format_value_by_kind(UnitKind::Ratio, 4), "4.0:1");
  EXPECT_EQ(format_value_with_unit(0.71, "Q"), "Q 0.71");
  EXPECT_EQ(knob_text_ms(1.5), "1.50 ms");
  EXPECT_EQ(freq_to_note_text(445), "A4 +20c");
  EXPECT_EQ(fixed_text(1234567.5, 1), "1234567.5");  // no grouping either

  EXPECT_EQ(parse_value_by_kind(UnitKind::Hz, "2.5k"), 2500.0);
  EXPECT_EQ(parse_value_by_kind(UnitKind::Db, "-3.5 dB"), -3.5);
  EXPECT_EQ(parse_value_by_kind(UnitKind::Db, "-3,5 dB"), std::nullopt);
  EXPECT_EQ(parse_decimal("1e3"), 1000.0);
}

}  // namespace
}  // namespace brovane
