#pragma once
// The reader program (imagevcl-reader, beside this program's own file), kept between
// loads: it reads the files it is asked for one at a time, each into a data pipe of its
// own, and tells its records on its socket, fd 3 to it. A file system can hold a reader
// in a call that no signal ends (a FUSE request its daemon has taken): in a process of
// its own it holds nothing of this one. A reader given up mid-read is killed, and its
// reaping left to the launcher's thread, which waits for nobody: one held in the kernel
// ends when its call does, or is left to init at this program's end. One that has told
// its last record of a file is kept for the next.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/FileReader.h"

namespace platform::net {

class ReaderProcess : public FileReader {
 public:
  // The program's path: imagevcl-reader in ProgramFolder(); empty when that is unknown.
  static std::string ProgramPath();

  // The reader kept from an earlier load, or a new one, not yet greeted; null when none
  // can be had: why is told on stderr once, and later loads do not try again.
  static std::unique_ptr<ReaderProcess> Take();
  // A reader that has told its last record of a file, kept for the next load.
  static void Keep(std::unique_ptr<ReaderProcess> reader);

  ReaderProcess(pid_t pid, process::UniqueFd channel);
  ~ReaderProcess() override;  // killed

  bool Greeted() const { return greeted_; }
  // Its hello is heard: `protocol` its build's. False, told and never tried again,
  // when that is another build's.
  bool Greet(int64_t protocol);
  // It ended before its hello: told with how it ended, and never tried again.
  void EndedUngreeted();

  // Asks it to read `path` into a new data pipe, which Data() then reads; false when
  // the request cannot be sent (it has ended).
  bool Ask(const std::string& path, int64_t sizeCap);

 private:
  pid_t pid_;
  bool greeted_ = false;
};

}  // namespace platform::net
