// The shared file writer: a save keeps what the user had until the new content is complete, and keeps
// what belongs to a replaced file (mode, owner, group, other names).
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using test::TempDir;

std::string Read(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void Put(const std::string& path, const std::string& text) {
  test::WriteBytes(path, {text.begin(), text.end()});
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(PendingFile, TheTargetChangesOnlyAtCommit) {
  const std::string dir = TempDir();
  const std::string path = dir + "/m.txt";
  Put(path, "old");
  {
    PendingFile file(path);
    file.Write(std::string_view("new "));
    file.Write(std::string_view("text"));
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(dir).size(), 2u);  // the target and one temporary file
    file.Commit();
  }
  EXPECT_EQ(Read(path), "new text");
  EXPECT_EQ(Names(dir), std::set<std::string>{"m.txt"});

  // Abandoned, explicitly or by leaving scope (an exception on the way), nothing changes or stays.
  {
    PendingFile file(path);
    file.Write(std::string_view("lost"));
    file.Abandon();
  }
  {
    PendingFile file(path);
    file.Write(std::string_view("lost"));
  }
  {
    PendingFile file(dir + "/fresh.txt");
    file.Write(std::string_view("lost"));
  }
  EXPECT_EQ(Read(path), "new text");
  EXPECT_EQ(Names(dir), std::set<std::string>{"m.txt"});
}

TEST(PendingFile, TemporaryFileTellsWhatItIs) {
  const std::string dir = TempDir();
  PendingFile file(dir + "/photo.bmp");
  const std::set<std::string> names = Names(dir);
  ASSERT_EQ(names.size(), 1u);
  const std::string name = *names.begin();
  EXPECT_EQ(name.substr(0, name.size() - 6), ".photo.bmp.velmaro-");
}

TEST(PendingFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  const std::string dir = TempDir();
  const Umask umask(027);
  WriteWholeFile(dir + "/new.txt", std::string_view("x"));
  EXPECT_EQ(Stat(dir + "/new.txt").st_mode & 07777, 0640u);

  Put(dir + "/old.txt", "old");
  ::chmod((dir + "/old.txt").c_str(), 0604);
  WriteWholeFile(dir + "/old.txt", std::string_view("new"));
  EXPECT_EQ(Stat(dir + "/old.txt").st_mode & 07777, 0604u);
  EXPECT_EQ(Read(dir + "/old.txt"), "new");
  EXPECT_EQ(::umask(027), 027u) << "the writer changed the umask";
}

TEST(PendingFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::string dir = TempDir();
  const std::string path = dir + "/owned.txt";
  Put(path, "old");
  // nobody, with a group that is not its own
  ASSERT_EQ(::chown(path.c_str(), 65534, 1), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteWholeFile(path, std::string_view("new"));
  const struct stat st = Stat(path);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 1u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(path), "new");
}

TEST(PendingFile, ReadOnlyTargetsAndDanglingLinksAreRefusedUntouched) {
  const std::string dir = TempDir();
  Put(dir + "/locked.bmp", "old");
  ::chmod((dir + "/locked.bmp").c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { WriteWholeFile(dir + "/locked.bmp", std::string_view("new")); }),
            CannotCreateFileText(dir + "/locked.bmp", EACCES));
  EXPECT_EQ(Read(dir + "/locked.bmp"), "old");

  // A dangling link could point anywhere (another user's folder): it is not followed, as cp does not.
  ASSERT_EQ(::symlink((dir + "/nowhere/x.bmp").c_str(), (dir + "/dangling.bmp").c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { WriteWholeFile(dir + "/dangling.bmp", std::string_view("new")); }),
            CannotCreateFileText(dir + "/dangling.bmp", ENOENT));
  EXPECT_TRUE(S_ISLNK(Stat(dir + "/dangling.bmp").st_mode));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"locked.bmp", "dangling.bmp"}));
}

TEST(PendingFile, LinksStayLinks) {
  const std::string dir = TempDir();
  // A symbolic link is written through: the file it names changes, the link stays.
  Put(dir + "/real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", (dir + "/link.txt").c_str()), 0);
  WriteWholeFile(dir + "/link.txt", std::string_view("via link"));
  EXPECT_TRUE(S_ISLNK(Stat(dir + "/link.txt").st_mode));
  EXPECT_EQ(Read(dir + "/real.txt"), "via link");

  // A hard-linked file stays one file: every name sees the new content, longer or shorter.
  Put(dir + "/a.txt", "old text");
  ASSERT_EQ(::link((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()), 0);
  const ino_t inode = Stat(dir + "/a.txt").st_ino;
  for (const std::string text : {"much longer new text", "short", ""}) {
    WriteWholeFile(dir + "/a.txt", text);
    EXPECT_EQ(Read(dir + "/b.txt"), text);
    EXPECT_EQ(Stat(dir + "/a.txt").st_ino, inode);
    EXPECT_EQ(Stat(dir + "/b.txt").st_nlink, 2u);
  }
  EXPECT_EQ(Names(dir), (std::set<std::string>{"real.txt", "link.txt", "a.txt", "b.txt"}));
}

TEST(PendingFile, NamesUpToTheLongestTheSystemAllows) {
  const std::string dir = TempDir();
  for (const std::size_t length : {248u, 250u, 254u, 255u}) {
    const std::string path = dir + "/" + std::string(length - 4, 'n') + ".bmp";
    WriteWholeFile(path, std::string_view("first"));
    WriteWholeFile(path, std::string_view("second"));
    EXPECT_EQ(Read(path), "second") << length;
  }
  EXPECT_EQ(Names(dir).size(), 4u);
  EXPECT_EQ(ErrorOf([&] { WriteWholeFile(dir + "/" + std::string(256, 'n'), std::string_view("x")); }),
            CannotCreateFileText(dir + "/" + std::string(256, 'n'), ENAMETOOLONG));

  // The visible part is cut so the temporary name fits, never inside a character.
  const std::string cyrillic = "\xD0\xB6";  // two bytes
  const std::string prefix = TemporaryNamePrefix("ab" + [&] {
    std::string s;
    while (s.size() < 254) s += cyrillic;
    return s;
  }());
  EXPECT_LE(prefix.size() + 6, 255u);
  EXPECT_GE(prefix.size() + 6, 254u);
  EXPECT_EQ(prefix.substr(prefix.size() - 9), ".velmaro-");
  EXPECT_NE(prefix[prefix.size() - 10], '\xD0');
}

}  // namespace
}  // namespace velmaro
