#pragma once
// A local file's reader as the transfer's worker sees it: the reading ends of the file's
// data pipe, which takes the file's bytes, and of the reader's status channel, which
// takes its records (ReaderMessages.h); neither ever blocks the worker. Ending the
// object gives the reader up: nobody reads from it any more.

#include <utility>

#include "platform/process/UniqueFd.h"

namespace platform::net {

class FileReader {
 public:
  virtual ~FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int Data() const { return data_.Get(); }
  int Status() const { return status_.Get(); }

 protected:
  // A pipe with the close-on-exec flag on both ends and its reading end not blocking,
  // sized for the reader's writes; false when it cannot be had.
  static bool MakePipe(process::UniqueFd& reading, process::UniqueFd& writing);

  FileReader(process::UniqueFd data, process::UniqueFd status)
      : data_(std::move(data)), status_(std::move(status)) {}
  void SetData(process::UniqueFd data) { data_ = std::move(data); }

 private:
  process::UniqueFd data_, status_;
};

}  // namespace platform::net
