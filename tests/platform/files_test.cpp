#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::AsOrdinaryUser;
using testing::kNobody;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(Files, WritesAndReplacesWholeFiles) {
  const fs::path file = folder_ / "book.xls";
  const std::string bytes("\xd0\xcf\x11\xe0\0\x01\xff", 7);
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), bytes));
  EXPECT_EQ(Read(file), bytes);
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), "short"));
  EXPECT_EQ(Read(file), "short") << "a shorter write leaves nothing of the longer one";
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), ""));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(Files, AReplacedFileKeepsItsPermissions) {
  const fs::path file = folder_ / "shared.xls";
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), "old"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), "new"));
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read | fs::perms::group_write |
                                                                 fs::perms::others_read | fs::perms::others_write);
}

TEST_F(Files, TakesCodePage936Names) {
  const Text name = FromUtf8((folder_ / "号码.xls").string());
  ASSERT_TRUE(WriteFile(name, "x"));
  EXPECT_EQ(Read(folder_ / "号码.xls"), "x");
}

// A "\" is an ordinary character of a name here, as the user gave it: no folder separator.
TEST_F(Files, ABackslashIsPartOfTheName) {
  fs::create_directory(folder_ / "sub");
  ASSERT_TRUE(WriteFile(FromUtf8(folder_.string()) + "/sub\\back.xls", "y"));
  EXPECT_EQ(Read(folder_ / "sub\\back.xls"), "y");
  EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
}

// Every name a folder takes (255 bytes) can be written: the temporary file beside it has a short
// name of its own.
TEST_F(Files, NamesUpToTheLongestAFolderTakes) {
  std::string chinese;
  for (int i = 0; i < 85; ++i) chinese += "号";  // 255 bytes in UTF-8
  for (const std::string& name : {std::string(242, 'a') + ".xls", std::string(251, 'b') + ".xls", chinese}) {
    ASSERT_TRUE(WriteFile(FromUtf8((folder_ / name).string()), "long")) << name.size();
    EXPECT_EQ(Read(folder_ / name), "long");
    ASSERT_TRUE(WriteFile(FromUtf8((folder_ / name).string()), "again")) << name.size();
    EXPECT_EQ(Read(folder_ / name), "again");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 3);
}

// A symbolic link stays a link: the file it leads to, through any chain of links, is written. A
// link that leads nowhere creates the file it names.
TEST_F(Files, WritesTheFileALinkLeadsToAndKeepsTheLink) {
  fs::create_directory(folder_ / "sub");
  std::ofstream(folder_ / "real.xls") << "old";
  fs::permissions(folder_ / "real.xls", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("../real.xls", folder_ / "sub" / "inner.xls");
  fs::create_symlink("sub/inner.xls", folder_ / "outer.xls");
  ASSERT_TRUE(WriteFile(FromUtf8((folder_ / "outer.xls").string()), "new"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "outer.xls"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "sub" / "inner.xls"));
  EXPECT_EQ(Read(folder_ / "real.xls"), "new");
  EXPECT_EQ(fs::status(folder_ / "real.xls").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::create_symlink(folder_ / "sub" / "made.xls", folder_ / "dangling.xls");
  ASSERT_TRUE(WriteFile(FromUtf8((folder_ / "dangling.xls").string()), "made"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.xls"));
  EXPECT_EQ(Read(folder_ / "sub" / "made.xls"), "made");

  fs::create_symlink("loop2.xls", folder_ / "loop1.xls");
  fs::create_symlink("loop1.xls", folder_ / "loop2.xls");
  EXPECT_FALSE(WriteFile(FromUtf8((folder_ / "loop1.xls").string()), "never"));
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling.xls", "inner.xls", "loop1.xls", "loop2.xls", "made.xls",
                                             "outer.xls", "real.xls", "sub"}))
      << "no temporary file left";
}

// What the kernel says this user may write decides, not the folder: a file the user may not write
// is left as it is even in a folder where the user may create and rename files. Root may write
// anything, so the work runs as an ordinary user.
TEST_F(Files, AFileTheUserMayNotWriteIsNotReplaced) {
  fs::permissions(folder_, fs::perms::all);
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    bool rootOwns;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"own-0444.xls", 0444, false, false}, {"own-0644.xls", 0644, false, true},
      {"own-0640.xls", 0640, false, true},  {"root-0444.xls", 0444, true, false},
      {"root-0644.xls", 0644, true, false}, {"root-0666.xls", 0666, true, true},
  };
  for (const Case& c : cases) {
    if (c.rootOwns && !root) continue;
    const fs::path file = folder_ / c.name;
    std::ofstream(file) << "old";
    if (root && !c.rootOwns) {
      ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  }
  const std::string wrong = AsOrdinaryUser([&] {
    std::string out;
    for (const Case& c : cases) {
      if (c.rootOwns && !root) continue;
      if (WriteFile(FromUtf8((folder_ / c.name).string()), "new") != c.replaced) out += std::string(c.name) + " ";
    }
    return out;
  });
  EXPECT_EQ(wrong, "") << "replaced or not, against what the user may";
  for (const Case& c : cases) {
    if (c.rootOwns && !root) continue;
    const fs::path file = folder_ / c.name;
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(Read(file), c.replaced ? "new" : "old") << c.name;
    EXPECT_EQ(status.st_mode & 07777, c.mode) << c.name;
    if (root && !c.replaced) {
      EXPECT_EQ(status.st_uid, c.rootOwns ? 0u : kNobody) << c.name;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
            root ? static_cast<long>(cases.size()) : 3)
      << "no temporary file left";
}

// A replaced file keeps its owner and group where the user may give them (root may); a new file
// gets the mode that the user's file creation mask leaves.
TEST_F(Files, AReplacedFileKeepsItsOwnerAndANewOneTheUsualMode) {
  const fs::path file = folder_ / "theirs.xls";
  std::ofstream(file) << "old";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(WriteFile(FromUtf8(file.string()), "new"));
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  const mode_t mask = umask(027);
  const bool written = WriteFile(FromUtf8((folder_ / "new.xls").string()), "x");
  umask(mask);
  ASSERT_TRUE(written);
  struct stat fresh {};
  ASSERT_EQ(stat((folder_ / "new.xls").c_str(), &fresh), 0);
  EXPECT_EQ(fresh.st_mode & 07777, 0640u);
}

TEST_F(Files, RefusesWhatCannotBeWrittenAndChangesNothing) {
  const fs::path existing = folder_ / "keep.xls";
  ASSERT_TRUE(WriteFile(FromUtf8(existing.string()), "kept"));
  const Text cases[] = {
      FromUtf8((folder_ / "missing" / "a.xls").string()),  // no such folder
      FromUtf8(folder_.string()),                          // a folder
      FromUtf8(folder_.string() + "/"),                    // a folder by its trailing separator
      FromUtf8((folder_ / "pipe.xls").string()),           // no regular file
      "",
  };
  ASSERT_EQ(mkfifo((folder_ / "pipe.xls").c_str(), 0644), 0);
  for (const Text& path : cases) EXPECT_FALSE(WriteFile(path, "lost")) << path;
  EXPECT_EQ(Read(existing), "kept");
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.xls"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace platform
