// The shared file writer: a save keeps what the user had until the new content is complete, and keeps
// what belongs to a replaced file (mode, owner, group, other names).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Errors.h"
#include "files/Files.h"
#include "tests/support/TestSupport.h"

namespace velmaro {
namespace {

using test::ErrorOf;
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

// Runs `f` in a child process, first made an ordinary user (nobody) or given a mount namespace of its own;
// gives the text of the error it throws, "no error", or why the child could not run it.
std::string ErrorInChild(const std::function<void()>& f, bool asNobody, bool ownMounts = false) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    std::string text = "no error";
    if (ownMounts &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      text = "skip: no mount namespace";
    else if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      text = "skip: cannot become nobody";
    else
      text = ErrorOf(f);
    [[maybe_unused]] const ssize_t n = ::write(ends[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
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

TEST(PendingFile, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set the scene for nobody";
  const std::string dir = TempDir();
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string folder = dir + "/shared";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);  // root's: nobody may not make a file in it
  Put(folder + "/mine.txt", "old text");
  Put(folder + "/locked.txt", "old text");
  Put(folder + "/roots.txt", "old text");
  for (const char* name : {"mine.txt", "locked.txt"})
    ASSERT_EQ(::chown((folder + "/" + name).c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((folder + "/mine.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((folder + "/locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((folder + "/roots.txt").c_str(), 0644), 0);
  const ino_t inode = Stat(folder + "/mine.txt").st_ino;

  for (const std::string text : {"a longer new text", "new"}) {
    const std::string error = ErrorInChild([&] { WriteWholeFile(folder + "/mine.txt", text); }, true);
    if (error.rfind("skip", 0) == 0) GTEST_SKIP() << error;
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(Read(folder + "/mine.txt"), text);
  }
  EXPECT_EQ(Stat(folder + "/mine.txt").st_ino, inode);
  EXPECT_EQ(Stat(folder + "/mine.txt").st_mode & 07777, 0640u);
  // What nobody may not write stays as it was.
  for (const char* name : {"locked.txt", "roots.txt"}) {
    EXPECT_EQ(ErrorInChild([&] { WriteWholeFile(folder + "/" + name, std::string_view("new")); }, true),
              CannotCreateFileText(folder + "/" + name, EACCES));
    EXPECT_EQ(Read(folder + "/" + name), "old text");
  }
  EXPECT_EQ(ErrorInChild([&] { WriteWholeFile(folder + "/new.txt", std::string_view("new")); }, true),
            CannotCreateFileText(folder + "/new.txt", EACCES));
  EXPECT_EQ(Names(folder), (std::set<std::string>{"mine.txt", "locked.txt", "roots.txt"}));

  // In a sticky folder such as /tmp nobody may make files but not rename over root's: root's writable
  // file is written in place and stays root's.
  const std::string sticky = dir + "/sticky";
  ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  Put(sticky + "/shared.txt", "old text");
  ASSERT_EQ(::chmod((sticky + "/shared.txt").c_str(), 0666), 0);
  EXPECT_EQ(ErrorInChild([&] { WriteWholeFile(sticky + "/shared.txt", std::string_view("new")); }, true),
            "no error");
  EXPECT_EQ(Read(sticky + "/shared.txt"), "new");
  EXPECT_EQ(Stat(sticky + "/shared.txt").st_uid, 0u);
  EXPECT_EQ(Names(sticky), std::set<std::string>{"shared.txt"});
}

// Content whose size is known goes to its places in any order, from several threads, into a new file, over
// an old one and in place of a file with two names; a write the file system refuses keeps the old file.
TEST(PendingFile, PositionedWritesFillTheFileInAnyOrder) {
  const std::string dir = TempDir();
  Put(dir + "/old.txt", "old");
  Put(dir + "/linked.txt", "linked");
  ASSERT_EQ(::link((dir + "/linked.txt").c_str(), (dir + "/twin.txt").c_str()), 0);
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += std::string(1000, static_cast<char>('a' + i % 26));
  for (const char* name : {"new.txt", "old.txt", "linked.txt"}) {
    SCOPED_TRACE(name);
    PendingFile file(dir + "/" + name);
    ASSERT_TRUE(file.Positioned());
    file.SetSize(expected.size());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&, t] {
        for (int i = 63 - t; i >= 0; i -= 4)
          file.WriteAt(i * 1000u, std::string_view(expected).substr(i * 1000u, 1000));
      });
    for (std::thread& writer : writers) writer.join();
    file.Commit();
    EXPECT_EQ(Read(dir + "/" + name), expected);
  }
  EXPECT_EQ(Read(dir + "/twin.txt"), expected);
  EXPECT_FALSE(PendingFile::StandardOutput().Positioned());

  // A file size limit refuses the size, or a write past it, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 2000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string tooBig = ErrorOf([&] {
    PendingFile file(dir + "/old.txt");
    file.SetSize(expected.size());
  });
  const std::string pastTheLimit = ErrorOf([&] {
    PendingFile file(dir + "/old.txt");
    file.WriteAt(1500, expected);
  });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(tooBig, texts::kStreamWriteError);
  EXPECT_EQ(pastTheLimit, texts::kStreamWriteError);
  EXPECT_EQ(Read(dir + "/old.txt"), expected);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"new.txt", "old.txt", "linked.txt", "twin.txt"}));
}

TEST(PendingFile, AFullDiskFailsAnInPlaceWriteBeforeTheOldFileIsTouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a small file system of its own";
  const std::string dir = TempDir();
  const std::string old(8192, 'o');
  std::string error = ErrorInChild(
      [&] {
        if (::mount("velmaro-test", dir.c_str(), "tmpfs", 0, "size=256k") != 0) throw Error("skip: no tmpfs");
        Put(dir + "/a.txt", old);
        if (::link((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()) != 0) throw Error("no link");
        // Fill the disk up to a few pages.
        {
          PendingFile filler(dir + "/filler");
          filler.Write(std::string(256 * 1024 - 8192 - 4 * 4096, 'f'));
          filler.Commit();
        }
        std::string outcome = ErrorOf([&] { WriteWholeFile(dir + "/a.txt", std::string(64 * 1024, 'n')); });
        if (Read(dir + "/a.txt") != old || Read(dir + "/b.txt") != old)
          outcome += " and the old file changed";
        // What fits is still written in place.
        WriteWholeFile(dir + "/a.txt", std::string_view("new"));
        if (Read(dir + "/b.txt") != "new") outcome += " and a small write failed";
        throw Error(outcome);
      },
      false, true);
  if (error.rfind("skip", 0) == 0) GTEST_SKIP() << error;
  EXPECT_EQ(error, texts::kStreamWriteError);
}

TEST(SaveBatch, CommitsEveryFileAndReportsEachOnce) {
  const std::string dir = TempDir();
  Put(dir + "/old.txt", "old");
  std::vector<std::exception_ptr> results(100);
  std::atomic<int> calls{0};
  {
    SaveBatch batch;
    for (int i = 0; i < 100; ++i) {
      const std::string name = i == 7 ? "old.txt" : i == 50 ? "blocked" : "f" + std::to_string(i);
      PendingFile file(dir + "/" + name, &batch);
      file.Write(std::string_view("new"));
      // A folder takes the name before the commit: that rename fails, the others go on.
      if (i == 50) {
        ASSERT_EQ(::mkdir((dir + "/blocked").c_str(), 0755), 0);
        Put(dir + "/blocked/x", "x");
      }
      batch.Commit(std::move(file), [&, i](std::exception_ptr error) {
        results[static_cast<std::size_t>(i)] = error;
        ++calls;
      });
    }
    batch.Finish();
    EXPECT_EQ(calls.load(), 100);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)] != nullptr, i == 50) << i;
  EXPECT_EQ(Read(dir + "/old.txt"), "new");
  EXPECT_EQ(Read(dir + "/f99"), "new");
  EXPECT_EQ(Names(dir).size(), 100u);  // 98 new files, old.txt, blocked: no temporary file
  EXPECT_EQ(Names(dir + "/blocked"), std::set<std::string>{"x"});
}

// The saves of one group on two file systems: each is flushed and takes its name.
TEST(SaveBatch, CommitsGroupsSpanningFileSystems) {
  const std::string disk = TempDir();
  const std::string memory = "/dev/shm/velmaro-batch-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
  std::atomic<int> failures{0};
  {
    SaveBatch batch;
    for (int i = 0; i < 40; ++i) {
      PendingFile file((i % 2 ? memory : disk) + "/f" + std::to_string(i), &batch);
      file.Write(std::string_view("new"));
      batch.Commit(std::move(file), [&](std::exception_ptr error) { failures += error != nullptr; });
    }
    batch.Finish();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Names(disk).size(), 20u);
  EXPECT_EQ(Names(memory).size(), 20u);
  EXPECT_EQ(Read(memory + "/f39"), "new");
  std::filesystem::remove_all(memory);
}

}  // namespace
}  // namespace velmaro
