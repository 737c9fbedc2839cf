#pragma once
// The process's resident memory as the kernel counts it, for the benchmarks that
// print what a load, a zoom step or a download takes.

#include <fstream>
#include <string>
#include <string_view>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long StatusKB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

// The peak resident size (VmHWM) starts again from the present one.
inline bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace bench
