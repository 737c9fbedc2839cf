#pragma once
// The threads a format unit starts for one decode beside the caller's, shared by every
// decode in the process: decodes that run at once (a grid's tiles on a library's own
// threads, two pictures) take from one share and together never start more than the
// process has processors to run on, whatever the number asked for.

#include <functional>

namespace platform::codec {

// The processors this process may run on, as its CPU affinity says (taskset counts);
// at least 1.
int ProcessorsAvailable();

// Up to `wanted` threads taken from the process's share for as long as it lives; fewer,
// down to none, while other decodes hold the rest.
class WorkerThreads {
 public:
  explicit WorkerThreads(int wanted);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// `band(first, end)` for consecutive bands of rows that cover [0, rows), each of at
// least `minRows` rows but the last, on the calling thread and the worker threads it
// gets. False when any band returned false: the bands not yet started are not run.
bool RunInBands(int rows, int minRows, const std::function<bool(int first, int end)>& band);

}  // namespace platform::codec
