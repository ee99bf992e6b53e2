// Which dropped URIs become local paths, and how they are decoded.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/window/uri_list.hpp"

namespace brovane::platform {
namespace {

TEST(FileUri, LocalFilesOnlyPercentDecoded) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> path;
  };
  // Escapes are decoded in one pass: in "100%25%2fx" the %25 becomes a percent sign that is not
  // read again, and %2f becomes a slash, giving "100%/x". A cut or non-hex escape, an encoded null
  // byte, a raw control byte, a query or a fragment refuses the whole URI rather than shortening
  // the path.
  const Case cases[] = {
      {"file:///tmp/a.wav", "/tmp/a.wav"},
      {"file://localhost/tmp/a.wav", "/tmp/a.wav"},
      {"file://LocalHost/tmp/a.wav", "/tmp/a.wav"},
      {"FILE:///tmp/a.wav", "/tmp/a.wav"},
      {"file:/tmp/a.wav", "/tmp/a.wav"},  // no authority at all
      {"file:///tmp/a%20b%C3%A9.wav", "/tmp/a b\xc3\xa9.wav"},
      {"file:///tmp/100%25%2fx", "/tmp/100%/x"},
      {"file:///tmp/raw space", "/tmp/raw space"},
      {"file://otherhost/tmp/a.wav", std::nullopt},
      {"file://localhost:80/tmp/a.wav", std::nullopt},
      {"file://user@localhost/tmp/a.wav", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file://", std::nullopt},
      {"file:", std::nullopt},
      {"file:relative/a.wav", std::nullopt},
      {"http://host/a.wav", std::nullopt},
      {"https://host/a.wav", std::nullopt},
      {"smb://server/share/a.wav", std::nullopt},
      {"/tmp/a.wav", std::nullopt},
      {"file:///tmp/%zz.wav", std::nullopt},
      {"file:///tmp/a%4", std::nullopt},
      {"file:///tmp/a%", std::nullopt},
      {"file:///tmp/a%00.wav", std::nullopt},
      {"file:///tmp/a.wav?x=1", std::nullopt},
      {"file:///tmp/a.wav#frag", std::nullopt},
      {"file:///tmp/a\tb.wav", std::nullopt},
      {"file:///tmp/a\x7f.wav", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both sides are optionals, so a refused URI has to give nullopt. An empty string would not
    // match.
    EXPECT_EQ(local_path_from_file_uri(c.uri), c.path) << c.uri;
  }
}

TEST(UriList, LinesCommentsAndRefusedEntries) {
  const std::string list =
      "file:///a.wav\r\n"
      "# a comment\r\n"
      "\r\n"
      "http://example.com/b.wav\r\n"
      "file://localhost/c%20d.wav\n"  // a bare LF is accepted too
      "file:///e.wav";                // and no line end on the last line
  // Six lines go in. The comment, the blank line and the http address are skipped without ending
  // the list, which leaves three paths in their original order.
  EXPECT_EQ(local_paths_from_uri_list(list),
            (std::vector<std::string>{"/a.wav", "/c d.wav", "/e.wav"}));
  // The limit counts accepted paths, not lines: the second path stands on the fifth line and still
  // comes through.
  EXPECT_EQ(local_paths_from_uri_list(list, 2), (std::vector<std::string>{"/a.wav", "/c d.wav"}));
  EXPECT_TRUE(local_paths_from_uri_list("").empty());
  EXPECT_TRUE(local_paths_from_uri_list("\r\n\r\n# only comments\r\n").empty());
}

}  // namespace
}  // namespace brovane::platform
