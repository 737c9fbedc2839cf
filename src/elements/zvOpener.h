#pragma once
// Turns the names a user hands the program (the command line, a drop, a paste) into
// rows of pictures: a file as its absolute path, a folder as the pictures in it in
// natural name order (2.png before 10.png; not its sub-folders or hidden files), an
// http: or https: address as it is. A name that is none of these stands for no row.
// The rows go out in one text, then the index the first of them takes in the list
// that adds them, then the first row itself, to be loaded.

#include <string_view>
#include <vector>

#include "platform/PictureNames.h"
#include "runtime/Share.h"

class TZVOpener {
 public:
  // ---- settings
  TText Names;  // the names the program was started with, one a line

  // ---- pins
  void doStart(TData& data, uint16_t index);  // opens Names, relative to the working folder
  void doOpen(TData& data, uint16_t index);   // opens the text's absolute names, one a line
  TEventLink onAdd;                           // the rows, one a line
  TEventLink onSelect;                        // the index of the first new row in the list
  TEventLink onLoad;                          // the first new row
  TEventLink Added;  // data input, read first: where the list puts new rows (0 unlinked)

  // ---- the rules, for those who read names too
  // A file of a format the program decodes, by its extension.
  static bool IsPictureFile(std::string_view fileName);
  static TText PictureExtensions();  // "png jpg ...": what IsPictureFile knows
  static bool NaturalLess(std::string_view a, std::string_view b);
  // The rows the names stand for. Names are read by the platform's one rule for what a
  // user hands the program; relative paths count where `relative` says so.
  static std::vector<TText> Rows(const std::vector<TText>& names, platform::RelativePaths relative);

 private:
  void Open(const TText& names, platform::RelativePaths relative);
};
