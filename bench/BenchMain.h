#pragma once
// What a benchmark program may add to the shared main: something that must stand
// while its benchmarks run (a toolkit's application object, a server), made from the
// command line before the first benchmark and destroyed after the last report.

#include <functional>
#include <memory>

namespace bench {

using Environment = std::function<std::shared_ptr<void>(int& argc, char** argv)>;

// For a static initializer of the program's own file; returns true so it can
// initialize a variable. The last one set wins.
bool SetEnvironment(Environment make);

}  // namespace bench
