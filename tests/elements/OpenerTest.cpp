/*
 * Checks how names given at the start or by a drop turn into list rows, and which events announce
 * them. The static helpers are tested directly: the natural order, the picture extensions, and
 * Rows, which expands folders and drops what cannot be shown. The event tests link a recorder to
 * the opener's outputs and call doStart, which takes the names from Names, or doOpen, which takes
 * them from the incoming chain. Both send the rows first, then the selection, then the load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../unit/Receivers.h"
#include "elements/zvOpener.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, gone afterwards.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string of its
    // own.
    std::string pattern = (fs::temp_directory_path() / "opener-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    // With an error code remove_all reports a failure there instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Creates missing parent folders too, so "pics/10.png" works on its own. The stream is a
  // temporary, closed before the path is returned.
  std::string File(const std::string& name) const {
    const fs::path p = path / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }
};

TEST(Opener, NaturalNameOrder) {
  const struct {
    const char* a;
    const char* b;
  } ordered[] = {
      {"2.png", "10.png"},  {"a2b", "a10b"},
      {"1.png", "1a.png"},  {"Apple.png", "banana.png"},
      {"img7.png", "img8"}, {"x09.png", "x9.png"},
      {"9.png", "a.png"},   {"99999999999999999999", "100000000000000000000"},
  };
  // Both directions are checked, so a pair that merely compares equal fails. Digit runs count as
  // numbers, 2 before 10, even when 20 and 21 digits exceed a 64-bit integer; x09 and x9 have the
  // same value and still get a fixed order.
  for (const auto& c : ordered) {
    EXPECT_TRUE(TZVOpener::NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(TZVOpener::NaturalLess(c.b, c.a)) << c.b << " < " << c.a;
  }
  // A name is not less than itself, which std::sort requires of its comparison.
  EXPECT_FALSE(TZVOpener::NaturalLess("same.png", "same.png"));
}

TEST(Opener, FilesFoldersAndAddressesBecomeRows) {
  Folder f;
  const std::string a = f.File("a.png");
  const std::string text = f.File("notes.txt");  // named itself: a row, whatever it holds
  for (const char* name : {"pics/10.png", "pics/2.PNG", "pics/1.jpeg", "pics/.hidden.png",
                           "pics/notes.txt", "pics/sub/3.png", "my pics/b.gif"})
    f.File(name);
  fs::create_directories(f.path / "pics" / "folder.png");  // a folder, though named like a picture
  const std::string pics = (f.path / "pics").string();

  const std::vector<TText> rows = TZVOpener::Rows(
      {
          a,
          (f.path / "missing.png").string(),
          pics + "/",
          "HTTP://127.0.0.1:8/c.png",
          "ftp://127.0.0.1/d.png",
          "file://" + f.path.string() + "/my%20pics",
          "file://elsewhere" + a,
          text,
          f.path.string() + "/pics/../a.png",
      },
      platform::RelativePaths::Refused);
  // Nine names give eight rows. The missing file, the ftp address and the file address with a
  // foreign host give none, while pics gives three, without its hidden, text and nested entries.
  // The last name resolves to a.png again, and the repeated row stays.
  const std::vector<TText> expected = {
      a,
      pics + "/1.jpeg",
      pics + "/2.PNG",
      pics + "/10.png",
      "HTTP://127.0.0.1:8/c.png",
      f.path.string() + "/my pics/b.gif",
      text,
      a,
  };
  EXPECT_EQ(rows, expected);
}

TEST(Opener, RelativeNamesStartFromTheWorkingFolder) {
  Folder f;
  const std::string a = f.File("a.png");
  f.File("d/1.png");
  const fs::path before = fs::current_path();
  fs::current_path(f.path);
  const std::vector<TText> rows =
      TZVOpener::Rows({"a.png", "./d", "missing.png"}, platform::RelativePaths::FromWorkingFolder);
  // The working folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder is removed.
  fs::current_path(before);
  EXPECT_EQ(rows, (std::vector<TText>{a, (f.path / "d" / "1.png").string()}));
}

TEST(Opener, RowsGoOutThenTheFirstIsSelectedAndLoaded) {
  Folder f;
  const std::string a = f.File("a.png"), b = f.File("b.png");
  TZVOpener opener;
  Recorder r;
  opener.onAdd = MakeLink<&Recorder::Receive>(1, r);
  opener.onSelect = MakeLink<&Recorder::Receive>(2, r);
  opener.onLoad = MakeLink<&Recorder::Receive>(3, r);
  Source added;  // the list has 4 rows of its own making already
  DataSetInt(added.answer, 4);
  opener.Added = MakeLink<&Source::Get>(0, added);
  opener.Names = {a, (f.path / "missing.png").string(), b};
  LiveDispatch live;

  TData none;
  opener.doStart(none, 0);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].index, 1);
  EXPECT_EQ(r.calls[0].kind, KindStr);
  EXPECT_EQ(r.calls[0].chain, (std::vector<TText>{a, b}));
  EXPECT_EQ(r.calls[1].index, 2);
  EXPECT_EQ(r.calls[1].kind, KindInt);
  // Rows count from 0, so with 4 added before, the first new one is row 4.
  EXPECT_EQ(r.calls[1].number, 4);
  EXPECT_EQ(r.calls[2].index, 3);
  EXPECT_EQ(r.calls[2].text, a);
  EXPECT_EQ(added.reads, 1);

  // A drop's names, a chain; names that stand for no row send nothing at all.
  TTextChain dropped({b});
  opener.doOpen(dropped.First(), 0);
  // Calls 3 to 5 repeat the sequence of add, select and load for the drop.
  ASSERT_EQ(r.calls.size(), 6u);
  EXPECT_EQ(r.calls[3].chain, std::vector<TText>{b});
  EXPECT_EQ(r.calls[5].text, b);
  TTextChain nothing({(f.path / "missing.png").string(), "ftp://x/y.png"});
  opener.doOpen(nothing.First(), 0);
  EXPECT_EQ(r.calls.size(), 6u);
}

// A file name may hold any byte but NUL: each name, and each file of a folder, is one
// row of exactly its bytes, from the command line and from a drop alike.
TEST(Opener, NamesOfAnyBytesBecomeOneRowEach) {
  Folder f;
  const std::vector<std::string> odd = {"new\nline.png", "cr\rname.png", "crlf\r\n.png",
                                        " lead.png",     " blank.png ",  "\xff\xfe.png"};
  std::vector<TText> files, inFolder;
  for (const std::string& name : odd) {
    files.push_back(f.File(name));
    // " blank.png " ends in no picture's extension: named, it is a row; in a folder, not.
    if (TZVOpener::IsPictureFile(name)) inFolder.push_back(f.File("odd/" + name));
  }
  // A folder's files come out in natural order, while names given one by one keep the order they
  // were given in.
  std::sort(inFolder.begin(), inFolder.end(), TZVOpener::NaturalLess);
  std::vector<TText> expected = files;
  expected.insert(expected.end(), inFolder.begin(), inFolder.end());

  TZVOpener opener;
  Recorder r;
  opener.onAdd = MakeLink<&Recorder::Receive>(1, r);
  opener.onLoad = MakeLink<&Recorder::Receive>(3, r);
  LiveDispatch live;
  const fs::path before = fs::current_path();
  // doStart gets bare names here and finds them from the working folder; the drop below carries
  // full paths. Both must lead to the same rows.
  fs::current_path(f.path);
  opener.Names = odd;
  opener.Names.push_back("odd");
  TData none;
  opener.doStart(none, 0);
  fs::current_path(before);
  std::vector<TText> dropped = files;
  dropped.push_back((f.path / "odd").string());
  TTextChain chain(dropped);
  opener.doOpen(chain.First(), 0);

  // onSelect is not linked, so each opening records two calls: the add at 0 and 2, the load at 1
  // and 3.
  ASSERT_EQ(r.calls.size(), 4u);
  for (int i : {0, 2}) {
    EXPECT_EQ(r.calls[i].chain, expected) << i;
    EXPECT_EQ(r.calls[i + 1].chain, std::vector<TText>{files.front()}) << i;
  }
}

TEST(Opener, PictureFilesByExtension) {
  for (const char* name :
       {"a.png", "b.JPG", "c.jpeg", "d.webp", "e.tiff", "f.avif", "g.heic", "h.jxl", "x.y.gif"})
    EXPECT_TRUE(TZVOpener::IsPictureFile(name)) << name;
  // The last extension must match as a whole, and a name that is only ".png" has none.
  for (const char* name : {"a.txt", "png", ".png", "b.png~", "c.pngx", "d"})
    EXPECT_FALSE(TZVOpener::IsPictureFile(name)) << name;
}

}  // namespace
