// One table of names a user may hand the program, read through every way in: the
// address parser, the face's reading of one name, a drop's uri-list, pasted text, the
// opener's rows (from the command line and from a drop) and a download. They agree.

#include <gtest/gtest.h>

#include <sys/stat.h>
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
using Refusal = platform::net::Address::Refusal;

struct Named {
  Kind kind = Kind::Nothing;
  std::string text;
  std::string reason;  // with Nothing: why
  bool operator==(const Named&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Named& n) {
  static const char* const kinds[] = {"nothing", "local path", "web address"};
  return os << kinds[static_cast<int>(n.kind)] << " '" << n.text << "' " << n.reason;
}

Named Local(std::string path) {
  return {Kind::LocalPath, std::move(path), {}};
}
Named Web(std::string url) {
  return {Kind::WebAddress, std::move(url), {}};
}
Named No(Refusal why) {
  return {Kind::Nothing, {}, std::string(platform::net::Address::Why(why))};
}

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
    {"rel.png", No(Refusal::RelativePath), Local("@/rel.png")},
    {"@/100% a b.png", Local("@/100% a b.png")},  // '%' is a letter in a plain path
    {"file:@/a.png", Local("@/a.png")},
    {"file://@/a%20b.png", Local("@/a b.png")},
    {"file://localhost@/a.png", Local("@/a.png")},
    {"FILE://@/a.png", Local("@/a.png")},
    {"File://LocalHost@/a.png", Local("@/a.png")},
    {"file://otherhost@/a.png", No(Refusal::OtherHost)},
    {"file://localhost", No(Refusal::NoPath)},
    {"file:a.png", No(Refusal::NoPath)},  // a file: address, even where relative paths count,
    {"file:ok.png", No(Refusal::NoPath), Local("@/file:ok.png")},  // unless a file's name there
    {"file://@/a%00b.png", No(Refusal::EscapedNul)},
    {"file://@/a%2", No(Refusal::BadEscape)},
    {"file://@/a%zz.png", No(Refusal::BadEscape)},
    {"file://@/sub%2Fa.png", No(Refusal::EscapedSlash)},  // no file name holds a slash
    {"file://@/a.png?x#y", Local("@/a.png")},
    {"file://@/a%3Fb%23.png", Local("@/a?b#.png")},
    {"file://@/a b.png", No(Refusal::BlankOrControl)},  // a blank in an address is written %20
    {"file://@/new%0Aline.png", Local("@/new\nline.png")},
    {"file://@/cr%0Dname.png", Local("@/cr\rname.png")},
    {"file://@/%20blank.png%20", Local("@/ blank.png ")},
    {"file://@/%FF%FE.png", Local("@/\xff\xfe.png")},
    {"http://h.invalid/p", Web("http://h.invalid/p")},
    {"HTTPS://h.invalid/p", Web("HTTPS://h.invalid/p")},
    {"http://h.invalid/a%20b", Web("http://h.invalid/a%20b")},  // as given, for curl
    {"http://h.invalid/a%zz", No(Refusal::BadEscape)},
    {"http://h.invalid/a%00", No(Refusal::EscapedNul)},
    {"http://h.invalid/a\x7f", No(Refusal::BlankOrControl)},
    {"http:/p", No(Refusal::NoHost)},
    {"http://", No(Refusal::NoHost)},
    {"http:///p", No(Refusal::NoHost)},
    {"http:x.png", No(Refusal::NoHost), Local("@/http:x.png")},  // a file of that name there
    {"https:y.png", No(Refusal::NoHost)},                        // and none of this one
    {"ftp://h.invalid/p", No(Refusal::RelativePath), Local("@/ftp://h.invalid/p")},  // no file
    {"", No(Refusal::Empty)},
    {"\t@/a.png ", No(Refusal::RelativePath), Local("@/\t@/a.png "), Local("@/a.png")},
    {"@/a\0b.png"s, No(Refusal::NulByte)},
    // Any byte but NUL may stand in a file name.
    {"@/new\nline.png", Local("@/new\nline.png")},
    {"@/cr\rname.png", Local("@/cr\rname.png")},
    {"@/ blank.png ", Local("@/ blank.png "), {}, Local("@/ blank.png")},
    {"@/\xff\xfe.png", Local("@/\xff\xfe.png")},
    {"new\nline.png", No(Refusal::RelativePath), Local("@/new\nline.png")},
    {" blank.png ", No(Refusal::RelativePath), Local("@/ blank.png "), No(Refusal::RelativePath)},
    {"\xff\xfe.png", No(Refusal::RelativePath), Local("@/\xff\xfe.png")},
};

// A line of a uri-list or of a paste cannot hold a line break: a uri-list escapes it.
bool HoldsLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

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
  return No(a.refusal);
}

Named FromPictureName(const platform::PictureName& n) {
  return {n.kind, n.text, n.reason};
}

std::vector<Named> Read(const std::vector<platform::HandedName>& names) {
  std::vector<Named> read;
  for (const platform::HandedName& n : names) read.push_back(FromPictureName(n.named));
  return read;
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
                             "a", "a%2", "a%zz.png", "new\nline.png", "cr\rname.png", " blank.png ",
                             "\xff\xfe.png", "http:x.png", "file:ok.png"}) {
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
  static std::vector<TText> RowsOf(const Named& n) {
    if (n.kind == Kind::WebAddress) return {n.text};
    if (n.kind == Kind::LocalPath && fs::is_regular_file(n.text))
      return {fs::path(n.text).lexically_normal().string()};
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
    if (HoldsLineBreak(c.name)) continue;
    SCOPED_TRACE(::testing::PrintToString(c.name));
    const std::vector<Named> line = c.name.empty() ? std::vector<Named>{} : std::vector{c.asLine};
    EXPECT_EQ(Read(platform::NamesFromUriList(c.name + "\r\n")), line);
    EXPECT_EQ(Read(platform::NamesFromText(c.name)),
              c.asLine.kind == Kind::Nothing ? std::vector<Named>{} : line);
  }
  // A list of them: every line is a name, whether it names something or not, in order;
  // pasted text holds names only when every line names something.
  std::string list = "# from a file manager\r\n", text;
  std::vector<Named> lines, named;
  for (const Expanded& c : cases_) {
    if (HoldsLineBreak(c.name) || c.name.empty()) continue;
    list += c.name + "\r\n";
    lines.push_back(c.asLine);
    if (c.asLine.kind == Kind::Nothing) continue;
    named.push_back(c.asLine);
    text += c.name + "\n";
  }
  EXPECT_EQ(Read(platform::NamesFromUriList(list)), lines);
  EXPECT_EQ(Read(platform::NamesFromText(text + "\n\n")), named);
  EXPECT_TRUE(platform::NamesFromText(text + "just some words\n").empty());
  EXPECT_TRUE(platform::NamesSomething(platform::NamesFromUriList(list)));
  EXPECT_FALSE(platform::NamesSomething(platform::NamesFromUriList("rel.png\r\nhttp://\r\n")));
}

TEST_F(PictureNames, TheOpenerMakesRowsOfWhatTheyName) {
  for (const Expanded& c : cases_) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    TZVOpener opener;
    Recorder r;
    opener.onAdd = MakeLink<&Recorder::Receive>(1, r);
    LiveDispatch live;
    // The command line's names, then the same as a drop's.
    opener.Names = {c.name};
    TData none;
    opener.doStart(none, 0);
    TTextChain dropped({c.name});
    opener.doOpen(dropped.First(), 0);
    std::vector<std::vector<TText>> added;
    for (const Recorder::Call& call : r.calls) added.push_back(call.chain);
    std::vector<std::vector<TText>> expected;
    for (const Named* n : {&c.onCommandLine, &c.named})
      if (const std::vector<TText> rows = RowsOf(*n); !rows.empty()) expected.push_back(rows);
    EXPECT_EQ(added, expected);
  }
}

// Beyond what the parser refuses, a path of nothing and one of no file or folder; a
// drop or a paste tells each name it leaves out, one line each, as the command line does.
TEST_F(PictureNames, WhatNamesNoPictureIsToldWhy) {
  const std::string f = folder_.string();
  ASSERT_EQ(mkfifo((folder_ / "pipe.png").c_str(), 0600), 0);
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {f + "/a.png", ""},
      {"sub", ""},
      {"http:x.png", ""},
      {"http://h.invalid/p", ""},
      {f + "/missing.png", "no such file or folder"},
      {"file://" + f + "/missing.png", "no such file or folder"},
      {"pipe.png", "not a file or folder"},
      {"/dev/null", "not a file or folder"},
      {"file://otherhost" + f + "/a.png", "a file: address of another host"},
      {"file:///tmp/x%00.png", "%00 in the address"},
      {"https:y.png", "a web address without a host"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::WhyRefused(
                  platform::ReadPictureName(c.name, platform::RelativePaths::FromWorkingFolder)),
              c.why)
        << c.name;

  ::testing::internal::CaptureStderr();
  const std::vector<std::string> taken = platform::TakeNames(platform::NamesFromUriList(
      "file://" + f + "/a.png\r\nfile://" + f + "/gone%0A.png\r\nfile://elsewhere" + f +
      "/a.png\r\nfile://" + f + "/%FF%FE.png\r\n"));
  platform::TellRefused(f + "/odd\n\xff.png", "why");
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(taken, (std::vector<std::string>{f + "/a.png", f + "/\xff\xfe.png"}));
  EXPECT_EQ(told, "imagevcl: 'file://" + f + "/gone%0A.png': no such file or folder\n" +
                      "imagevcl: 'file://elsewhere" + f +
                      "/a.png': a file: address of another host\n" + "imagevcl: '" + f +
                      "/odd\\n\\xff.png': why\n");
}

TEST_F(PictureNames, ARelativeNameOutsideAnyFolderIsToldSo) {
  fs::create_directories(folder_ / "gone");
  fs::current_path(folder_ / "gone");
  fs::remove(folder_ / "gone");
  const platform::PictureName named =
      platform::ReadPictureName("rel.png", platform::RelativePaths::FromWorkingFolder);
  fs::current_path(folder_);
  EXPECT_EQ(FromPictureName(named), No(Refusal::NoWorkingFolder));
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
