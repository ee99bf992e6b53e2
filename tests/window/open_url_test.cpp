// Opening links: only web addresses, through a fake xdg-open, and no zombies left.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/child_process_support.hpp"
#include "platform/links/open_url.hpp"

namespace brovane::testing {
namespace {

using platform::is_web_address;
using platform::open_url;
using platform::reap_url_openers;

TEST(OpenUrl, OnlyHttpAndHttpsAddressesWithAHost) {
  struct Case {
    std::string_view url;
    bool web;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"http://example.com/a/b?c=d#e", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"https://example.com:8443/x", true},
      {"https://b\xc3\xbcro.example/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/", false},
      {"xdg-open://x", false},
      {"", false},
      {"http://", false},
      {"https:///path", false},
      {"https://?q", false},
      {"http:/example.com", false},
      {" https://example.com", false},
      {"-https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"https://example.com/\x7f", false},
      {"https://exa\\mple.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_address(c.url), c.web) << c.url;
  // The prefix is 20 characters, so this address has 8220, all of them harmless letters and
  // punctuation. Length alone gets it refused.
  EXPECT_FALSE(is_web_address("https://example.com/" + std::string(8200, 'a')));
}

TEST(OpenUrl, RefusedAddressesStartNothing) {
  FakeTools tools;
  // With a working fake on the PATH, a wrongly accepted address would leave a record. Without it,
  // the missing file below would prove nothing.
  tools.write_tool("xdg-open", record_args(tools, "xdg-open"));
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help"}) {
    const auto result = open_url(url);
    EXPECT_FALSE(result.started) << url;
    EXPECT_FALSE(result.error.empty());
  }
  // A started child writes its record on its own time. Checking at once could pass before the file
  // had appeared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(tools.path_of("xdg-open.args")));
  EXPECT_EQ(reap_url_openers(), 0u);
}

TEST(OpenUrl, WebAddressesGoToXdgOpenAsOneArgumentAndAreReaped) {
  FakeTools tools;
  tools.write_tool("xdg-open", record_args(tools, "xdg-open"));
  // A shell would split this at the ampersand and run the part in parentheses. Finding it
  // unchanged as a single recorded argument shows that no shell read it.
  const std::string url = "https://example.com/a?b=1&c=$(id)#x";
  const auto result = open_url(url);
  ASSERT_TRUE(result.started) << result.error;
  // Both waiting loops below share this one deadline, so together they get ten seconds, not ten
  // each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (reap_url_openers() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(reap_url_openers(), 0u);
  EXPECT_EQ(tools.recorded_args("xdg-open"), std::vector<std::string>{url});

  // Several at once: all reaped, none left a zombie.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(open_url("http://example.com/" + std::to_string(i)).started);
  while (reap_url_openers() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(reap_url_openers(), 0u);
  // Asks about the process's real children, independently of the count that reap_url_openers
  // keeps.
  EXPECT_EQ(zombie_children(), 0);
}

TEST(OpenUrl, NoOpenerOnThePathIsAnError) {
  FakeTools tools;  // an empty PATH folder
  const auto result = open_url("https://example.com");
  EXPECT_FALSE(result.started);
  // The message has to name the program that was looked for, not just report a failure.
  EXPECT_NE(result.error.find("xdg-open"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace brovane::testing
