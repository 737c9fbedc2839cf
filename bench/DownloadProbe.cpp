// Not a benchmark (bench_download runs it): one fetch in a fresh process, so its
// peak resident size is the fetch's own. Prints "PEAK_KB AFTER_KB BEFORE_KB WHOLE".
#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "ResidentMemory.h"
#include "platform/Download.h"

using bench::StatusKB;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QCoreApplication app(argc, argv);
  const long before = StatusKB("VmRSS");
  const bool whole = platform::Download::Fetch(argv[1]).has_value();
  std::printf("%ld %ld %ld %d\n", StatusKB("VmHWM"), StatusKB("VmRSS"), before, whole ? 1 : 0);
  return 0;
}
