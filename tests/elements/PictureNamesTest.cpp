// One table of names a user may hand the program, read through every way in: the
// address parser, the face's reading of one name, a drop's uri-list, pasted text, the
// opener's rows (from the command line and from a drop) and a download. They agree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../unit/Receivers.h"
#include "elements/zvOpener.h"
#include "platform/Download.h"
#include "platform/PictureNames.h"
#include "platform/net/Address.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Kind = platform::PictureName::Kind;

struct Named {
  Kind kind = Kind::Nothing;
  std::string text;
  bool operator==(const Named&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Named& n) {
  static const char* const kinds[] = {"nothing", "local path", "web address"};
  return os << kinds[static_cast<int>(n.kind)] << " '" << n.text << "'";
}

Named Local(std::string path) {
  return {Kind::LocalPath, std::move(path)};
}
Named Web(std::string url) {
  return {Kind::WebAddress, std::move(url)};
}
const Named kNothing;

// '@' in a name or a path stands for the test's folder, which is also the working
// folder the command line's relative paths start from.
struct NameCase {
  std::string name;
  Named named;                              // read as it is: the parser, a download, a drop's row
  std::optional<Named> onCommandLine = {};  // where relative paths count, when it differs
  std::optional<Named> asLine = {};         // a line of a uri-list or a paste, blanks trimmed
};

const NameCase kCases[] = {
    {"@/a.png", Local("@/a.png")},
    {"rel.png", kNothing, Local("@/rel.png")},
    {"@/100% a b.png", Local("@/100% a b.png")},  // '%' is a letter in a plain path
    {"file:@/a.png", Local("@/a.png")},
    {"file://@/a%20b.png", Local("@/a b.png")},
    {"file://localhost@/a.png", Local("@/a.png")},
    {"FILE://@/a.png", Local("@/a.png")},
    {"File://LocalHost@/a.png", Local("@/a.png")},
    {"file://otherhost@/a.png", kNothing},
    {"file:a.png", kNothing},  // a file: address, even where relative paths count
    {"file://@/a%00b.png", kNothing},
    {"file://@/a%2", kNothing},
    {"file://@/a%zz.png", kNothing},
    {"file://@/sub%2Fa.png", kNothing},  // no file name holds a slash
    {"file://@/a.png?x#y", Local("@/a.png")},
    {"file://@/a%3Fb%23.png", Local("@/a?b#.png")},
    {"file://@/a b.png", kNothing},  // a blank in an address is written %20
    {"http://h.invalid/p", Web("http://h.invalid/p")},
    {"HTTPS://h.invalid/p", Web("HTTPS://h.invalid/p")},
    {"http://h.invalid/a%20b", Web("http://h.invalid/a%20b")},  // as given, for curl
    {"http://h.invalid/a%zz", kNothing},
    {"http://h.invalid/a%00", kNothing},
    {"http:/p", kNothing},
    {"http://", kNothing},
    {"http:///p", kNothing},
    {"ftp://h.invalid/p", kNothing, Local("@/ftp://h.invalid/p")},  // no such file there
    {"", kNothing},
    {"\t@/a.png ", kNothing, Local("@/\t@/a.png "), Local("@/a.png")},
    {"@/a\0b.png"s, kNothing},
};

std::string Expand(std::string s, const std::string& folder) {
  for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + folder.size()))
    s.replace(at, 1, folder);
  return s;
}

Named Expand(Named n, const std::string& folder) {
  n.text = Expand(n.text, folder);
  return n;
}

Named FromAddress(const platform::net::Address& a) {
  switch (a.kind) {
    case platform::net::Address::Kind::File:
      return Local(a.target);
    case platform::net::Address::Kind::Http:
      return Web(a.target);
    case platform::net::Address::Kind::None:
      break;
  }
  return kNothing;
}

Named FromPictureName(const platform::PictureName& n) {
  return {n.kind, n.text};
}

std::vector<std::string> AsList(const Named& n) {
  if (n.kind == Kind::Nothing) return {};
  return {n.text};
}

class PictureNames : public ::testing::Test {
 protected:
  struct Expanded {
    std::string name;
    Named named, onCommandLine, asLine;
  };

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "names-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The pictures the table names, and decoys where a wrong reading would land: the
    // path cut at a NUL byte, a broken escape kept as letters, an escaped slash decoded.
    for (const char* file : {"a.png", "a b.png", "100% a b.png", "a?b#.png", "rel.png", "sub/a.png",
                             "a", "a%2", "a%zz.png"}) {
      const fs::path p = folder_ / file;
      fs::create_directories(p.parent_path());
      std::ofstream(p) << file;
    }
    before_ = fs::current_path();
    fs::current_path(folder_);
    for (const NameCase& c : kCases) {
      const std::string f = folder_.string();
      const Named named = Expand(c.named, f);
      const Named commandLine = c.onCommandLine ? Expand(*c.onCommandLine, f) : named;
      const Named line = c.asLine ? Expand(*c.asLine, f) : named;
      cases_.push_back({Expand(c.name, f), named, commandLine, line});
    }
  }

  void TearDown() override {
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // The opener's rows for one name: a local path is a row when it is a file.
  static std::string RowsOf(const Named& n) {
    if (n.kind == Kind::WebAddress) return n.text + "\r\n";
    if (n.kind == Kind::LocalPath && fs::is_regular_file(n.text))
      return fs::path(n.text).lexically_normal().string() + "\r\n";
    return {};
  }

  fs::path folder_, before_;
  std::vector<Expanded> cases_;
};

TEST_F(PictureNames, TheParserAndTheFaceReadOneName) {
  using platform::net::Address;
  for (const Expanded& c : cases_) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(FromAddress(Address::Parse(c.name)), c.named);
    EXPECT_EQ(FromAddress(Address::Parse(c.name, Address::Relative::FromWorkingFolder)),
              c.onCommandLine);
    EXPECT_EQ(FromPictureName(platform::ReadPictureName(c.name)), c.named);
    EXPECT_EQ(FromPictureName(
                  platform::ReadPictureName(c.name, platform::RelativePaths::FromWorkingFolder)),
              c.onCommandLine);
  }
}

TEST_F(PictureNames, UriListsAndPastedTextReadTheirLines) {
  for (const Expanded& c : cases_) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(platform::NamesFromUriList(c.name + "\r\n"), AsList(c.asLine));
    EXPECT_EQ(platform::NamesFromText(c.name), AsList(c.asLine));
  }
  // A list of them: what names nothing is left out, the rest kept in order; pasted
  // text holds names only when every line is one.
  std::string list = "# from a file manager\r\n", text, named;
  std::vector<std::string> names;
  for (const Expanded& c : cases_) {
    if (c.name.find_first_of("\r\n") != std::string::npos) continue;
    list += c.name + "\r\n";
    if (c.asLine.kind == Kind::Nothing) continue;
    names.push_back(c.asLine.text);
    text += c.name + "\n";
  }
  EXPECT_EQ(platform::NamesFromUriList(list), names);
  EXPECT_EQ(platform::NamesFromText(text + "\n\n"), names);
  EXPECT_EQ(platform::NamesFromText(text + "just some words\n"), std::vector<std::string>{});
}

TEST_F(PictureNames, TheOpenerMakesRowsOfWhatTheyName) {
  for (const Expanded& c : cases_) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    TZVOpener opener;
    Recorder r;
    opener.onAdd = MakeLink<&Recorder::Receive>(1, r);
    LiveDispatch live;
    // The command line's names, then the same as a drop's.
    opener.Names = c.name;
    TData none;
    opener.doStart(none, 0);
    TData dropped;
    DataSetStr(dropped, c.name);
    opener.doOpen(dropped, 0);
    std::vector<std::string> added;
    for (const Recorder::Call& call : r.calls) added.push_back(call.text);
    std::vector<std::string> expected;
    for (const Named* n : {&c.onCommandLine, &c.named})
      if (const std::string rows = RowsOf(*n); !rows.empty()) expected.push_back(rows);
    EXPECT_EQ(added, expected);
  }
}

TEST_F(PictureNames, ADownloadFetchesWhatTheParserNames) {
  for (const Expanded& c : cases_) {
    // No test reaches the internet: what http names is the parser's part above.
    if (c.name.rfind("http", 0) == 0 || c.name.rfind("HTTP", 0) == 0) continue;
    SCOPED_TRACE(::testing::PrintToString(c.name));
    const std::optional<std::string> body = platform::Download::Fetch(c.name);
    if (c.named.kind == Kind::Nothing) {
      EXPECT_EQ(body, std::nullopt);
    } else {
      ASSERT_TRUE(body.has_value());
      EXPECT_EQ(folder_ / *body, fs::path(c.named.text));  // each file holds its own name
    }
  }
}

}  // namespace
