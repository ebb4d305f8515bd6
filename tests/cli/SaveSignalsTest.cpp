// velmaro-cli saves as signals and other programs meet them: the modes of a -j batch, targets it must
// not replace, signals that end a batch while it writes, and a FIFO that nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codecs/BmpFile.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// velmaro-cli started in `folder`, for a test that signals it.
class Running {
 public:
  // `openFiles`: the child's limit of open files, as `ulimit -n` sets it (0: as inherited).
  Running(const std::vector<std::string>& args, const std::string& folder, rlim_t openFiles = 0) {
    const std::string program = VELMARO_BINARY_DIR "/cli/velmaro-cli";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      const rlimit limit{openFiles, openFiles};
      if (openFiles != 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      // The test runner may hold these back; the program must see them as a user's shell gives them.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // True once the program catches SIGINT and SIGTERM: from then on they are its own to handle.
  bool Catching() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0) {
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        return (caught & wanted) == wanted;
      }
    return false;
  }
  // The wait status, or -1 when the program is still running after a minute.
  int Wait() {
    const auto end = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  // Stays -1 until fork returns, and also if fork fails; the destructor acts only on a positive
  // value.
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Asks the condition before the clock, so one that already holds returns at once. The pause is
// short because the temporary files that a caller looks for may exist only briefly.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!condition())
    if (Clock::now() > end)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  return true;
}

std::string Numbered(int i) {
  std::string name(1, 'p');
  name.append(std::to_string(i)).append(".bmp");
  return name;
}

// Finds the marker anywhere in the name, not just at its start. The folder must exist, as
// directory_iterator throws otherwise.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.find(".velmaro-") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(CliSaves, ABatchGivesEveryNewFileTheModeOfTheUmask) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/p.bmp", Picture({{kBlack}}));
  QStringList args{"convert"};
  // With 400 pictures and 16 jobs many saves can overlap, so a mode that depends on what another
  // save is doing at that moment has many chances to show.
  for (int i = 0; i < 400; ++i) {
    const std::string name = Numbered(i);
    fs::copy_file(dir + "/p.bmp", dir + "/" + name);
    args << QString::fromStdString(name);
  }
  args << "-o"
       << "out"
       << "-j"
       << "16";
  // The child inherits the umask, so it is set just before the run and put back right after it,
  // before an assertion can leave the test. A new file asked for with 0666 under 022 ends up as
  // 0644.
  const mode_t saved = ::umask(022);
  const CliResult r = RunCli(args, dir);
  ::umask(saved);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir + "/out")) {
    ++files;
    EXPECT_EQ(fs::status(entry).permissions(), fs::perms(0644)) << entry.path();
  }
  // Each entry of the folder is counted, so a missing picture gives fewer than 400 and a leftover
  // temporary file gives more.
  EXPECT_EQ(files, 400);
}

TEST(CliSaves, AReadOnlyFileAndADanglingLinkAreRefusedUntouched) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/a.bmp", Picture({{kBlack}}));
  WriteText(dir + "/locked.bmp", "old");
  // Renaming a new file over this one would need write permission on the folder only, so the
  // read-only mode alone would not stop such a save. The program has to refuse it by itself.
  ASSERT_EQ(::chmod((dir + "/locked.bmp").c_str(), 0444), 0);
  // The link's target lies in a folder that does not exist, so creating a file through the link
  // fails with "No such file or directory".
  ASSERT_EQ(::symlink("nowhere/x.bmp", (dir + "/dangling.bmp").c_str()), 0);
  struct Case {
    const char* target;
    const char* reason;
  };
  for (const Case c :
       {Case{"locked.bmp", "Permission denied"}, Case{"dangling.bmp", "No such file or directory"}}) {
    const CliResult r = RunCli({"convert", "a.bmp", "-o", c.target}, dir);
    EXPECT_EQ(r.status, 1);
    // The target is given as a relative name, yet the message must show it with the full path of
    // the folder.
    EXPECT_EQ(r.err.toStdString(),
              "velmaro-cli: a.bmp: Cannot create file \"" + dir + "/" + c.target + "\". " + c.reason + ".\n");
  }
  EXPECT_EQ(ReadText(dir + "/locked.bmp"), "old");
  // The missing folder must not have been made just to let the link resolve.
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// Two outputs that are one file would leave one result, and report both as saved.
TEST(CliSaves, OutputsThatAreOneFileThroughALinkAreRefusedUntouched) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/x.bmp", Picture({{kBlack}}));
  WriteBmpFile(dir + "/y.bmp", Picture({{kWhite}}));
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    fs::remove_all(dir + "/o");
    fs::create_directory(dir + "/o");
    WriteText(dir + "/o/y.txt", "old");
    const std::string x = dir + "/o/x.txt";
    ASSERT_EQ(hard ? ::link((dir + "/o/y.txt").c_str(), x.c_str()) : ::symlink("y.txt", x.c_str()), 0);
    const CliResult r = RunCli({"matrix", "-j", "8", "y.bmp", "x.bmp", "-o", "o"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.left(r.err.indexOf('\n') + 1).toStdString(),
              "velmaro-cli: 'y.bmp' and 'x.bmp' would both be written to 'o/x.txt' ('o/y.txt' is the same "
              "file)\n");
    EXPECT_EQ(ReadText(dir + "/o/y.txt"), "old");
    EXPECT_EQ(TemporaryFiles(dir + "/o"), std::vector<std::string>{});
  }
  // Names that reach a device may share it.
  fs::create_directory(dir + "/null");
  for (const char* name : {"/null/x.txt", "/null/y.txt"})
    ASSERT_EQ(::symlink("/dev/null", (dir + name).c_str()), 0);
  const CliResult r = RunCli({"matrix", "x.bmp", "y.bmp", "-o", "null"}, dir);
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
}

// Inputs being converted and saves waiting for their flush hold open files; a low limit of them makes
// the batch wait, not fail.
TEST(CliSaves, ABatchUnderALowLimitOfOpenFilesSavesEveryFile) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/p.bmp", Picture({{kBlack}}));
  std::vector<std::string> inputs;
  for (int i = 0; i < 2000; ++i) {
    inputs.push_back(Numbered(i));
    fs::copy_file(dir + "/p.bmp", dir + "/" + inputs.back());
  }
  struct Case {
    rlim_t openFiles;
    const char* jobs;
    std::size_t inputs;
  };
  // Under the second limit the batch itself cannot hold one save per job.
  for (const Case c : {Case{128, "8", 2000}, Case{24, "16", 300}}) {
    SCOPED_TRACE(std::to_string(c.openFiles) + " open files, -j " + c.jobs);
    fs::remove_all(dir + "/out");
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(c.inputs));
    for (const char* a : {"-o", "out", "-j", c.jobs, "-q"}) args.push_back(a);
    Running cli(args, dir, c.openFiles);
    const int status = cli.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/out")) files += fs::file_size(entry) > 0;
    EXPECT_EQ(files, c.inputs);
  }
}

TEST(CliSaves, SignalsThatEndABatchLeaveNoTemporaryFile) {
  const std::string dir = TempDir();
  // Pictures large enough that a save is under way for a while.
  const std::vector<std::uint8_t> big = WriteBmp(Bitmap(3000, 2000));
  WriteBytes(dir + "/in.bmp", big);
  std::vector<std::string> args{"convert"};
  for (int i = 0; i < 12; ++i) {
    const std::string name = Numbered(i);
    fs::copy_file(dir + "/in.bmp", dir + "/" + name);
    args.push_back(name);
  }
  for (const char* a : {"-o", "out", "-j", "4", "-q"}) args.push_back(a);
  struct Case {
    const char* what;
    int first, second;
  };
  for (const Case c : {Case{"second Ctrl-C", SIGINT, SIGINT}, Case{"SIGTERM after SIGINT", SIGINT, SIGTERM},
                       Case{"SIGINT after SIGTERM", SIGTERM, SIGINT}, Case{"hang-up", SIGHUP, SIGHUP}}) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty output folder, so files of the case before can neither
    // satisfy the wait below nor be counted as this run's results. The folder is made here because
    // TemporaryFiles needs it before the program has written anything.
    fs::remove_all(dir + "/out");
    fs::create_directory(dir + "/out");
    Running cli(args, dir);
    // A temporary file in the folder shows that a save has begun, so the signals arrive while the
    // batch is writing.
    ASSERT_TRUE(WaitFor([&] { return !TemporaryFiles(dir + "/out").empty(); }));
    cli.Signal(c.first);
    // Sent without a pause. Two equal signals can merge into one while the first is pending, and
    // the first may already have ended the program. The child is not reaped before Wait, so its
    // number still belongs to it.
    cli.Signal(c.second);
    const int status = cli.Wait();
    ASSERT_NE(status, -1);
    // Both endings are accepted: killed by a signal, or an exit with 130, which is 128 plus
    // SIGINT's number 2. The order in which the signals take effect may decide between them.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 130)) << status;
    EXPECT_EQ(TemporaryFiles(dir + "/out"), std::vector<std::string>{});
    // What was saved is whole.
    for (const auto& entry : fs::directory_iterator(dir + "/out"))
      EXPECT_EQ(fs::file_size(entry), big.size());
  }
}

TEST(CliSaves, AFifoWithNobodyAtTheOtherEndIsLeftAtTheFirstSignal) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/in.bmp", Picture({{kBlack, kWhite}}));
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  // Opening one end of a FIFO normally blocks until the other end is opened, so each case leaves
  // the program waiting for a partner that never comes.
  const Case cases[] = {{"output without a reader", {"matrix", "in.bmp", "-o", "fifo"}},
                        {"input without a writer", {"matrix", "fifo", "-o", "out.txt"}}};
  for (const Case& c : cases)
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
      Running cli(c.args, dir);
      // Before the handlers are in place a signal would kill the program by its default action,
      // and WIFEXITED below would be false.
      ASSERT_TRUE(WaitFor([&] { return cli.Catching(); }));
      // The one-pixel input takes far less than this to reach the FIFO; a signal that came sooner ends
      // the program the same way.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cli.Signal(signal);
      const int status = cli.Wait();
      ASSERT_NE(status, -1) << "still waiting";
      // SIGTERM must give 130 as well, not 128 plus its own number.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    }
  EXPECT_FALSE(Exists(dir + "/out.txt"));

  // A reader that never reads: the text fills the pipe and the write waits.
  WriteBmpFile(dir + "/big.bmp", Solid(400, 400, kBlack));
  {
    Running cli({"matrix", "big.bmp", "-o", "fifo"}, dir);
    // This open returns once the program has opened the writing end. A row of 400 digits with its
    // line end takes 402 bytes, so 400 rows make 160,800, more than the 65,536 a Linux pipe holds
    // by default. The descriptor stays open until the program has ended, since closing it would
    // make the write fail instead of wait.
    const int reader = ::open((dir + "/fifo").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cli.Signal(SIGTERM);
    const int status = cli.Wait();
    ::close(reader);
    ASSERT_NE(status, -1) << "still writing";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  }

  // With someone at the other end the bytes go through, either way.
  std::string got;
  // The reader needs its own thread because its open waits for the program, while RunCli holds
  // this one. It reads until the program closes its end, and got may be looked at only after the
  // join.
  std::thread reader([&] {
    std::ifstream in(dir + "/fifo", std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  CliResult r = RunCli({"matrix", "in.bmp", "-o", "fifo"}, dir);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  // The black pixel becomes 1 and the white one 0.
  EXPECT_EQ(got, "10\r\n");

  // The stream closes when the thread function returns, and that gives the program its end of
  // input. A FIFO cannot be rewound, so the picture has to be read in one pass.
  std::thread writer([&] {
    std::ofstream out(dir + "/fifo", std::ios::binary);
    const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/in.bmp");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  });
  r = RunCli({"matrix", "fifo", "-o", "out.txt"}, dir);
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(ReadText(dir + "/out.txt"), "10\r\n");
}

// A reader that leaves early ends the program as it ends the shell's tools: by SIGPIPE (141 in a
// pipeline), with nothing on standard error.
TEST(CliSaves, AClosedPipeEndsTheProgramQuietly) {
  const std::string dir = TempDir();
  WriteBmpFile(dir + "/big.bmp", Solid(1200, 300, kBlack));
  WriteJpegFile(dir + "/big.jpg", Solid(1200, 300, kBlack));
  const char* commands[] = {"matrix big.bmp", "matrix big.jpg -j 4", "matrix - < big.jpg", "bw big.bmp -o -",
                            "convert big.jpg -o -"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const std::string script = std::string("set -o pipefail; '" VELMARO_BINARY_DIR "/cli/velmaro-cli' ") +
                               command + " 2>err | head -c 1 >/dev/null";
    const int status = std::system(("cd '" + dir + "' && bash -c \"" + script + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    EXPECT_EQ(ReadText(dir + "/err"), "");
  }
}

// A terminal on standard input: the program says it waits for data there, and takes what is typed.
TEST(CliSaves, ATerminalOnStandardInputIsToldWhatIsAwaited) {
  const std::string dir = TempDir();
  const char* script =
      "import os, pty, sys, time\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "    os.execv(sys.argv[1], [sys.argv[1], 'check', '-'])\n"
      "said = b''\n"
      "while b'waiting' not in said: said += os.read(fd, 1024)\n"
      "os.write(fd, b'01\\n10\\n\\x04')\n"
      "while True:\n"
      "    try: chunk = os.read(fd, 1024)\n"
      "    except OSError: break\n"
      "    if not chunk: break\n"
      "    said += chunk\n"
      "os.waitpid(pid, 0)\n"
      "sys.stdout.write(said.decode())\n";
  const std::string command = "timeout 60 python3 -c \"" + std::string(script) +
                              "\" '" VELMARO_BINARY_DIR "/cli/velmaro-cli' > '" + dir + "/said'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string said = ReadText(dir + "/said");
  EXPECT_NE(said.find("velmaro-cli: waiting for data on standard input"), std::string::npos) << said;
  EXPECT_NE(said.find("several solutions"), std::string::npos) << said;
}

}  // namespace
}  // namespace velmaro::test
