// Helpers of the platform tests: a temporary folder, whole files, code page 936 texts from UTF-8
// literals, and field values as failures print them.
#pragma once

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec.h"
#include "platform/external_database.h"

namespace platform {

inline void PrintTo(const FieldValue& value, std::ostream* os) {
  switch (value.type) {
    case FieldType::Null:
      *os << "Null";
      break;
    case FieldType::Integer:
      *os << "Integer " << value.integer;
      break;
    case FieldType::Real:
      *os << "Real " << value.real;
      break;
    case FieldType::Text:
      *os << "Text \"" << ToUtf8(value.text) << '"';
      break;
    case FieldType::Binary:
      *os << "Binary";
      for (const auto b : value.binary) *os << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{b};
      *os << std::dec;
      break;
  }
}

namespace testing {

// A code page 936 text from a UTF-8 one.
inline Text Gbk(std::string_view utf8) { return FromUtf8(utf8); }

// A fresh folder, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "platform_test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted: to see that nothing is left beside a file.
inline std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes writes of files larger than limit fail in this process, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit lower{limit, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

// The user and group an ordinary user's work takes when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Runs work in a child process and gives what it returned: "" when it found nothing wrong. A
// child that ended otherwise gives why.
inline std::string InChild(const std::function<std::string()>& work) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(out[0]);
    const std::string result = work();
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t n = write(out[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      result.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally: " + result;
  return result;
}

// As InChild, the child running as an ordinary user: nobody, when the tests run as root; else the
// user running them.
inline std::string AsOrdinaryUser(const std::function<std::string()>& work) {
  return InChild([&]() -> std::string {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return "could not become nobody";
    }
    return work();
  });
}

}  // namespace testing
}  // namespace platform
