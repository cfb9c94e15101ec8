// The run time's file writing.
//
// A file is never written in place. Its new content goes to a temporary file beside it, which
// has a short name of its own (so that every name a folder takes can be written), and which takes
// the file's place only once it is complete. Until then, and after any failure, the file keeps
// its old content and permissions, and no temporary file is left behind.
//
// - Paths are Texts used as they stand: converted to UTF-8 for the file system, with "\" an
//   ordinary character of a name. A relative path is taken from the current folder.
// - The file written is the one the path leads to through its symbolic links: a link stays a
//   link, and a link that leads nowhere creates the file it names.
// - A file that is no regular file, or that this user may not write (as the kernel decides; root
//   may write anything), is not replaced, whatever the folder allows.
// - A replaced file keeps its mode and, where the user may give them, its owner and group; a new
//   file gets the mode that the user's file creation mask leaves.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/codec.h"

namespace platform {

// The path of a Text as the file system takes it: UTF-8.
std::string FileSystemPath(std::string_view path);

class StagedFile;

// Writes bytes beside the file at path for a later commit, and makes them the path's pending
// content for as long as the result is held: PendingStage finds it. nullptr, with the errno in
// *error (when given), when the file may not be replaced or the bytes cannot be written.
std::shared_ptr<StagedFile> StageFile(std::string_view path, std::string_view bytes, int* error = nullptr);

// The pending content of the file that path leads to, staged by StageFile and still held; nullptr
// when there is none.
std::shared_ptr<StagedFile> PendingStage(std::string_view path);

// Writes bytes to the file at path, replacing the file if it exists: staged and committed at once.
// False, with the errno in *error (when given), when the path is empty or names a folder, the
// folder does not exist or cannot be written, the file may not be replaced, or a write fails.
bool WriteFile(std::string_view path, std::string_view bytes, int* error = nullptr);

// Whether a file at path could be replaced, as far as the file itself decides: 0 when there is
// none or it is a regular file this user may write, else the errno (EISDIR for a folder, EINVAL
// for another kind of file).
int CheckReplaceable(std::string_view path);

// A complete new content of a file, waiting beside it until it is committed (made by StageFile).
class StagedFile {
 public:
  ~StagedFile();  // removes the temporary file unless it was committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Puts the new content in the file's place. 0, or the errno of the failure, after which the
  // file is as it was and the temporary file is gone. A commit after a commit or a discard fails
  // with EALREADY.
  int Commit();
  // Gives the new content up at once: the file stays as it was and the temporary file goes.
  void Discard();
  // The temporary file that holds the new content (UTF-8, absolute).
  const std::string& ContentFile() const { return temporary_; }

 private:
  friend std::shared_ptr<StagedFile> StageFile(std::string_view, std::string_view, int*);
  friend bool WriteFile(std::string_view, std::string_view, int*);
  // The bytes written beside the file at path; nullptr, with the errno in *error, on failure.
  static std::unique_ptr<StagedFile> Write(std::string_view path, std::string_view bytes, int* error);
  StagedFile(std::string target, std::string temporary);
  // No longer pending: committed or given up.
  void Finish();

  std::string target_;  // the file, its links followed
  std::string temporary_;
  bool finished_ = false;
};

}  // namespace platform
