// Prints the MIME types of the table of formats, in its order, each followed by ';':
// the value of a desktop entry's MimeType key.
#include <cstdio>

#include "platform/codec/FormatTable.h"

int main() {
  for (const platform::codec::FormatRow& row : platform::codec::FormatRows())
    for (std::string_view type : platform::codec::Words(row.mimeTypes))
      std::printf("%.*s;", static_cast<int>(type.size()), type.data());
  std::printf("\n");
  return 0;
}
