#pragma once
// Turns the names a user hands the program (the command line, a drop, a paste) into
// rows of pictures: a file as its absolute path, a folder as the pictures in it in
// natural name order (2.png before 10.png; not its sub-folders or hidden files), an
// http: or https: address as it is. A name that is none of these stands for no row.
// The rows go out as one event that carries each row whole, then the index the first
// of them takes in the list that adds them, then the first row itself, to be loaded.
//
// Names and rows travel as chains of values (each one a record of its own, linked by
// Next), never joined into one text: a file name may hold any byte but NUL, a line
// break too, so no separator could cut them apart again. A chain is the runtime's own
// way to carry several values on one event, so every link stays an ordinary link.

#include <string_view>
#include <vector>

#include "platform/PictureNames.h"
#include "runtime/Share.h"

class TZVOpener {
 public:
  // ---- settings
  std::vector<TText> Names;  // the names the program was started with

  // ---- pins
  void doStart(TData& data, uint16_t index);  // opens Names, relative to the working folder
  void doOpen(TData& data, uint16_t index);   // opens the event's absolute names, a chain
  TEventLink onAdd;                           // the rows, a chain of texts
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
  void Open(const std::vector<TText>& names, platform::RelativePaths relative);
};
