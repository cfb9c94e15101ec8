#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// As the kernel's own limit on the links of one path.
constexpr int kMaxLinks = 40;
// Names of temporary files already taken by someone else are passed over this many times.
constexpr int kTemporaryAttempts = 100;

// The current folder; empty when it cannot be had.
std::string CurrentFolder() {
  std::string folder(256, '\0');
  for (;;) {
    if (getcwd(folder.data(), folder.size())) {
      folder.resize(folder.find('\0'));
      return folder;
    }
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
}

// The absolute path of the file that path leads to through its symbolic links, into *target. The
// file itself need not exist (a new file, or a link that leads nowhere). 0 or an errno.
int ResolveTarget(std::string_view text, std::string* target) {
  std::string path = FileSystemPath(text);
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;
  if (path.front() != '/') {
    const std::string folder = CurrentFolder();
    if (folder.empty()) return errno != 0 ? errno : ENOENT;
    path = folder + "/" + path;
  }
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      break;  // a new file; a folder on the way that is missing shows when the temporary is made
    }
    if (!S_ISLNK(status.st_mode)) break;
    if (links == kMaxLinks) return ELOOP;
    std::string link(static_cast<std::size_t>(std::max<off_t>(status.st_size, 255)) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= link.size()) return ENAMETOOLONG;  // changed meanwhile
    link.resize(static_cast<std::size_t>(length));
    if (link.empty()) return ENOENT;
    path = link.front() == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
  }
  *target = std::move(path);
  return 0;
}

// 0 when the resolved target may be replaced (see CheckReplaceable); *existing receives its status.
int CheckTarget(const std::string& target, struct stat* existing, bool* exists) {
  *exists = false;
  if (stat(target.c_str(), existing) != 0) return errno == ENOENT ? 0 : errno;
  *exists = true;
  if (S_ISDIR(existing->st_mode)) return EISDIR;
  if (!S_ISREG(existing->st_mode)) return EINVAL;
  // What the kernel says for this user, not a guess from the mode bits: root may write anything.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The stages that StageFile made and whose holders still keep them, by their resolved target.
std::mutex g_pendingMutex;
std::vector<std::pair<std::string, std::weak_ptr<StagedFile>>> g_pending;

void SetError(int* error, int value) {
  if (error) *error = value;
}

}  // namespace

std::string FileSystemPath(std::string_view path) { return ToUtf8(path); }

int CheckReplaceable(std::string_view path) {
  std::string target;
  if (const int error = ResolveTarget(path, &target)) return error;
  struct stat existing {};
  bool exists = false;
  return CheckTarget(target, &existing, &exists);
}

StagedFile::StagedFile(std::string target, std::string temporary)
    : target_(std::move(target)), temporary_(std::move(temporary)) {}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Finish() {
  finished_ = true;
  const std::lock_guard lock(g_pendingMutex);
  std::erase_if(g_pending, [this](const auto& entry) {
    const std::shared_ptr<StagedFile> staged = entry.second.lock();
    return !staged || staged.get() == this;
  });
}

void StagedFile::Discard() {
  if (finished_) return;
  unlink(temporary_.c_str());
  Finish();
}

std::unique_ptr<StagedFile> StagedFile::Write(std::string_view path, std::string_view bytes, int* error) {
  std::string target;
  struct stat existing {};
  bool exists = false;
  int failure = ResolveTarget(path, &target);
  if (failure == 0) failure = CheckTarget(target, &existing, &exists);
  if (failure != 0) {
    SetError(error, failure);
    return nullptr;
  }

  // A short name of its own beside the file, whatever the length of the file's name.
  static std::atomic<unsigned> counter{0};
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
    temporary = folder + ".~nl" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, errno);
    return nullptr;
  }
  auto staged = std::unique_ptr<StagedFile>(new StagedFile(std::move(target), std::move(temporary)));

  bool ok = true;
  if (exists) {
    // The owner and group first, where this user may give them (root may; others perhaps the
    // group): a change of owner clears the set-user and set-group bits, which the mode then sets.
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // neither: the file becomes this user's, as any file the user writes anew
    }
    ok = fchmod(fd, existing.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    SetError(error, failure);
    return nullptr;  // the temporary file goes with the stage
  }
  return staged;
}

int StagedFile::Commit() {
  if (finished_) return EALREADY;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return error;
  }
  Finish();
  return 0;
}

std::shared_ptr<StagedFile> StageFile(std::string_view path, std::string_view bytes, int* error) {
  std::shared_ptr<StagedFile> staged = StagedFile::Write(path, bytes, error);
  if (!staged) return nullptr;
  const std::lock_guard lock(g_pendingMutex);
  std::erase_if(g_pending, [](const auto& entry) { return entry.second.expired(); });
  g_pending.emplace_back(staged->target_, staged);
  return staged;
}

std::shared_ptr<StagedFile> PendingStage(std::string_view path) {
  std::string target;
  if (ResolveTarget(path, &target) != 0) return nullptr;
  const std::lock_guard lock(g_pendingMutex);
  for (auto entry = g_pending.rbegin(); entry != g_pending.rend(); ++entry) {
    if (entry->first != target) continue;
    if (std::shared_ptr<StagedFile> staged = entry->second.lock()) return staged;
  }
  return nullptr;
}

bool WriteFile(std::string_view path, std::string_view bytes, int* error) {
  const std::unique_ptr<StagedFile> staged = StagedFile::Write(path, bytes, error);
  if (!staged) return false;
  const int failure = staged->Commit();
  SetError(error, failure);
  return failure == 0;
}

}  // namespace platform
