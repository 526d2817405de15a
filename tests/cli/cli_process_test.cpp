// The command line as a process among others: Ctrl-C, SIGTERM and SIGHUP in the
// middle of a batch, a low limit on open files, and two paths to one folder
// (a bind mount). Each run is a real process, signalled as a shell would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPackages.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

// A running `changetocon ARGUMENTS` in `dir`; its stdout comes through a pipe.
class CliProcess {
 public:
  CliProcess(const fs::path& dir, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeEnds[1], 1);
      const int err = ::open((dir / "cli.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      ::close(pipeEnds[0]);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(Program())};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    out_ = pipeEnds[0];
  }
  ~CliProcess() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  static const char* Program() { return std::getenv("CHANGETOCON_CLI"); }

  // Reads stdout until `text` has appeared; false when the process closed it first.
  bool WaitForOutput(const std::string& text) {
    char buffer[4096];
    while (out.find(text) == std::string::npos) {
      const ssize_t got = ::read(out_, buffer, sizeof buffer);
      if (got <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The reader of stdout goes away, as a `| head` or a `| tee` that was hung up.
  void CloseOutput() {
    ::close(out_);
    out_ = -1;
  }
  // The raw wait status; drains stdout so the process never blocks on it.
  int Wait() {
    char buffer[4096];
    ssize_t got = 0;
    while (out_ >= 0 && (got = ::read(out_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    if (status_ < 0) ::waitpid(pid_, &status_, 0);
    return status_;
  }
  // True when the process ended within `limit` (its status then kept).
  bool EndsWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string out;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

// Hidden files (temporaries, kept names, locks) anywhere under `root`.
std::vector<std::string> HiddenFiles(const fs::path& root) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path().string());
  return hidden;
}

// Waits until a hidden file (a temporary being written) appears under `root`.
bool WaitForTemporary(const fs::path& root, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), last; !error && it != last; it.increment(error))
      if (it->path().filename().string().starts_with(".")) return true;
  }
  return false;
}

std::string Text(const fs::path& path) {
  const Bytes bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

class CliProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CliProcess::Program() == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
  }
};

// A package whose every output holds `mark`, so an output tells which
// conversion wrote it.
Bytes MarkedPackage(const std::string& mark) {
  auto bytes = [&](std::size_t size) {
    Bytes data(size, 0);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(mark[i % mark.size()]);
    return data;
  };
  return testing::BuildPackage({{"p.SET", bytes(40000)}, {"p.ppp", bytes(30000)}, {"KNIT_SPEED_PARA.p", bytes(20000)}});
}

// Fault: without a handler, SIGINT or SIGTERM in the middle of a `-j 2`
// batch left one package with some outputs new and some old.
TEST_F(CliProcessTest, SignalDuringABatchLeavesEverySetAllOldOrAllNew) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal);
    TempDir dir;
    constexpr int kPackages = 250;
    GCC12_BOGUS_RESTRICT_BEGIN
    for (int i = 0; i < kPackages; ++i) {
      const std::string name = "k" + std::to_string(i);
      testing::WriteFile(dir / (name + ".001"), MarkedPackage("old"));
      for (const char* extension : {".set", ".ppp", ".spd"}) testing::WriteFile(dir / (name + extension), MarkedPackage("x"));
    }
    GCC12_BOGUS_RESTRICT_END
    {
      CliProcess before(dir.path(), {"convert", "-q", "--no-speed", "-j", "2", "."});
      ASSERT_TRUE(before.EndsWithin(std::chrono::seconds(60)));
    }
    GCC12_BOGUS_RESTRICT_BEGIN
    for (int i = 0; i < kPackages; ++i) testing::WriteFile(dir / ("k" + std::to_string(i) + ".001"), MarkedPackage("NEW"));
    GCC12_BOGUS_RESTRICT_END

    CliProcess run(dir.path(), {"convert", "--no-speed", "-j", "2", "."});
    ASSERT_TRUE(run.WaitForOutput(": wrote "));
    run.Signal(c.signal);
    const int raw = run.Wait();
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    const std::string err = Text(dir / "cli.err");
    EXPECT_NE(err.find("changetocon: interrupted after "), std::string::npos) << err;
    fs::remove(dir / "cli.err");

    int fresh = 0;
    GCC12_BOGUS_RESTRICT_BEGIN
    for (int i = 0; i < kPackages; ++i) {
      const std::string name = "k" + std::to_string(i);
      const std::string set = Text(dir / (name + ".set"));
      const bool isNew = set.starts_with("NEW");
      fresh += isNew ? 1 : 0;
      for (const char* extension : {".ppp", ".spd"})
        EXPECT_EQ(Text(dir / (name + extension)).substr(0, 3), set.substr(0, 3)) << name << extension;
    }
    GCC12_BOGUS_RESTRICT_END
    EXPECT_GT(fresh, 0);
    EXPECT_LT(fresh, kPackages) << "the batch ended before the signal: make it longer";
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
}

// Fault: a reader of stdout that went away (`| tee log` in a terminal that
// closed) killed a `-j 2` batch by SIGPIPE at its next line, which may come
// while the other worker is placing a set.
TEST_F(CliProcessTest, BrokenOutputPipeStopsABatchWithEverySetAllOldOrAllNew) {
  TempDir dir;
  constexpr int kPackages = 250;
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int i = 0; i < kPackages; ++i) {
    const std::string name = "k" + std::to_string(i);
    testing::WriteFile(dir / (name + ".001"), MarkedPackage("NEW"));
    for (const char* extension : {".set", ".ppp", ".spd"}) testing::WriteFile(dir / (name + extension), testing::ToBytes("old"));
  }
  GCC12_BOGUS_RESTRICT_END
  CliProcess run(dir.path(), {"convert", "--no-speed", "-j", "2", "."});
  ASSERT_TRUE(run.WaitForOutput(": wrote "));
  run.CloseOutput();
  const int raw = run.Wait();
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 141);
  const std::string err = Text(dir / "cli.err");
  EXPECT_NE(err.find("changetocon: write error: Broken pipe\n"), std::string::npos) << err;
  fs::remove(dir / "cli.err");
  int fresh = 0;
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int i = 0; i < kPackages; ++i) {
    const std::string name = "k" + std::to_string(i);
    const std::string set = Text(dir / (name + ".set")).substr(0, 3);
    fresh += set == "NEW" ? 1 : 0;
    for (const char* extension : {".ppp", ".spd"}) EXPECT_EQ(Text(dir / (name + extension)).substr(0, 3), set) << name;
  }
  GCC12_BOGUS_RESTRICT_END
  EXPECT_LT(fresh, kPackages) << "the batch ended before the pipe closed: make it longer";
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// Fault: an interrupted large conversion left its hidden temporary (197 MB
// of a 200 MB package) behind.
TEST_F(CliProcessTest, InterruptedLargeConversionLeavesNoTemporary) {
  TempDir dir;
  bench::WriteStructuredPackage(dir / "big.001", std::uint64_t{32} << 20);
  // Outputs there already: their replacements are named temporaries.
  for (const char* extension : {".con", ".dat", ".yar", ".set", ".prm", ".dst", ".ppp", ".stp", ".spd"})
    testing::WriteFile(dir / (std::string("big") + extension), testing::ToBytes("old"));
  CliProcess run(dir.path(), {"convert", "big.001"});
  ASSERT_TRUE(WaitForTemporary(dir.path(), std::chrono::seconds(30)));
  run.Signal(SIGINT);
  const int raw = run.Wait();
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  EXPECT_EQ(Text(dir / "big.con"), "old");
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// The outputs big.001 in `dir` makes, and their new bytes, from a run left
// alone: converted into `dir`/reference, their names into `outputs`.
void ConvertIntoReference(const fs::path& dir, std::vector<std::string>& outputs) {
  fs::create_directory(dir / "reference");
  {
    CliProcess reference(dir, {"convert", "-q", "-o", "reference", "big.001"});
    ASSERT_EQ(reference.Wait(), 0);
  }
  for (const auto& entry : fs::directory_iterator(dir / "reference")) outputs.push_back(entry.path().filename().string());
}

// Each of `outputs` in `dir` holds "old" when the run left the earlier set,
// or the bytes of the run left alone (in `dir`/reference) when it placed its
// own: never some of each.
void ExpectTheWholeSet(const fs::path& dir, const std::vector<std::string>& outputs, bool isOld) {
  for (const std::string& output : outputs)
    EXPECT_EQ(testing::ReadFile(dir / output),
              isOld ? testing::ToBytes("old") : testing::ReadFile(dir / "reference" / output))
        << output;
}

// Fault: SIGHUP (a closed terminal, a lost SSH session) ended a run as
// `kill -9` does, in the middle of placing a set. A closing terminal may
// send it twice (the kernel to the foreground job, the dying shell to its
// jobs): the second one must not end the run either.
TEST_F(CliProcessTest, HangUpDuringALargeConversionLeavesTheSetAllOldOrAllNew) {
  TempDir dir;
  bench::WriteStructuredPackage(dir / "big.001", std::uint64_t{32} << 20);
  std::vector<std::string> outputs;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(ConvertIntoReference(dir.path(), outputs));
  const auto runTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_GE(outputs.size(), 3u);
  int undone = 0;
  int finished = 0;
  // Instants over the whole run, the commit included.
  for (const int parts : {0, 1, 2, 3, 4, 6, 8, 12}) {
    const auto delay = runTime * parts / 32;
    SCOPED_TRACE(::testing::Message() << "SIGHUP " << delay.count() << " ms after the first temporary");
    for (const std::string& output : outputs) testing::WriteFile(dir / output, testing::ToBytes("old"));
    CliProcess run(dir.path(), {"convert", "big.001"});
    ASSERT_TRUE(WaitForTemporary(dir.path(), std::chrono::seconds(30)));
    std::this_thread::sleep_for(delay);
    if (run.EndsWithin(std::chrono::milliseconds(0))) continue;  // done before this instant
    run.Signal(SIGHUP);
    run.Signal(SIGHUP);
    const int raw = run.Wait();
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    const bool isOld = Text(dir / outputs.front()) == "old";
    // 0 only for a run whose work and status were settled before the signal, on its way out.
    if (WEXITSTATUS(raw) == 0) {
      EXPECT_FALSE(isOld);
    } else {
      EXPECT_EQ(WEXITSTATUS(raw), 129);
      (isOld ? undone : finished) += 1;
    }
    ExpectTheWholeSet(dir.path(), outputs, isOld);
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
  EXPECT_GT(undone + finished, 0) << "every run had settled before its signal";
  // Which instants fall before the commit depends on the machine; said, not asserted.
  std::cout << "hang-ups that undid the set: " << undone << ", that let it finish: " << finished << '\n';
}

// A run of `changetocon ARGUMENTS` in `dir` on a terminal of its own: a new
// session whose controlling terminal is a pseudo-terminal, so that closing
// the terminal's other end hangs the run up as a closed window or a lost
// SSH session does (the kernel's SIGHUP, then writes that fail).
class TerminalRun {
 public:
  TerminalRun(const fs::path& dir, const std::vector<std::string>& arguments) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slaveName = ::ptsname(master_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int slave = ::open(slaveName.c_str(), O_RDWR);
      if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
      for (int fd : {0, 1, 2}) ::dup2(slave, fd);
      ::close(master_);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(CliProcess::Program())};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    CloseTerminal();
  }
  bool started() const { return pid_ > 0; }
  void CloseTerminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int Wait() {
    if (status_ < 0) ::waitpid(pid_, &status_, 0);
    return status_;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Fault: closing the terminal a conversion ran in killed it as `kill -9`
// does, in the middle of placing its set.
TEST_F(CliProcessTest, ClosedTerminalDuringALargeConversionLeavesTheSetAllOldOrAllNew) {
  TempDir dir;
  bench::WriteStructuredPackage(dir / "big.001", std::uint64_t{32} << 20);
  std::vector<std::string> outputs;
  ASSERT_NO_FATAL_FAILURE(ConvertIntoReference(dir.path(), outputs));
  for (const int delayMs : {0, 10, 30}) {
    SCOPED_TRACE(::testing::Message() << "closed " << delayMs << " ms after the first temporary");
    for (const std::string& output : outputs) testing::WriteFile(dir / output, testing::ToBytes("old"));
    TerminalRun run(dir.path(), {"convert", "big.001"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(WaitForTemporary(dir.path(), std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    run.CloseTerminal();
    const int raw = run.Wait();
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    const bool isOld = Text(dir / outputs.front()) == "old";
    // 0 only for a run that had settled everything before the terminal went.
    if (WEXITSTATUS(raw) == 0) {
      EXPECT_FALSE(isOld);
    } else {
      EXPECT_EQ(WEXITSTATUS(raw), 129);
    }
    ExpectTheWholeSet(dir.path(), outputs, isOld);
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
}

// Under nohup, SIGHUP is ignored before the program starts: the run goes on.
TEST_F(CliProcessTest, HangUpIgnoredUnderNohupLetsTheRunFinish) {
  TempDir dir;
  bench::WriteStructuredPackage(dir / "big.001", std::uint64_t{16} << 20);
  testing::WriteFile(dir / "run.sh",
                     testing::ToBytes("trap '' HUP\n'" + std::string(CliProcess::Program()) +
                                      "' convert -q big.001 &\npid=$!\nsleep 0.05\nkill -HUP $pid\nwait $pid\n"));
  const int raw = std::system(("cd '" + dir.path().string() + "' && sh run.sh").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_TRUE(fs::exists(dir / "big.con"));
}

// Fault: an interrupted unpack left its temporaries in member subfolders,
// where no later run into the top folder finds them.
TEST_F(CliProcessTest, InterruptedUnpackLeavesNoTemporaryInMemberFolders) {
  TempDir dir;
  std::vector<testing::Member> members;
  for (int i = 0; i < 120; ++i)
    members.push_back({"deep/d" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".bin", Bytes(512 << 10, 'n')});
  testing::WriteFile(dir / "u.001", testing::BuildPackage(members));
  fs::create_directory(dir / "out");
  CliProcess run(dir.path(), {"unpack", "-o", "out", "u.001"});
  ASSERT_TRUE(WaitForTemporary(dir / "out", std::chrono::seconds(30)));
  run.Signal(SIGTERM);
  const int raw = run.Wait();
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 143);
  EXPECT_EQ(HiddenFiles(dir / "out"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "out" / "KnitCA1.tar"));
}

// A package that never comes (a FIFO nobody writes) cannot hold the run:
// the first Ctrl-C asks for a stop, the second ends it.
TEST_F(CliProcessTest, SecondSignalEndsARunBlockedOnAFifo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "f.001").c_str(), 0600), 0);
  CliProcess run(dir.path(), {"convert", "-o", "out", "f.001"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.Signal(SIGINT);
  ASSERT_TRUE(run.EndsWithin(std::chrono::seconds(10)));
  const int raw = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT);
}

// Fault: `-j 512` at `ulimit -n 1024` failed most packages for want of
// file descriptors. Here the hard limit is lower still.
TEST_F(CliProcessTest, ManyJobsWithinALowOpenFileLimitFailNoPackage) {
  TempDir dir;
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int i = 0; i < 40; ++i) testing::WriteFile(dir / ("n" + std::to_string(i) + ".001"), MarkedPackage("lim"));
  GCC12_BOGUS_RESTRICT_END
  const std::string command = "cd '" + dir.path().string() + "' && ulimit -n 64 && '" + CliProcess::Program() +
                              "' convert -q -j 512 . > cli.out 2> cli.err";
  const int raw = std::system(("sh -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << Text(dir / "cli.err");
  EXPECT_EQ(Text(dir / "n39.set").substr(0, 3), "lim");
}

// Fault: two paths to one folder (here a bind mount) were told apart by
// their text, so with -j 2 the two packages writing the same files raced
// and the last writer was not the last package given.
TEST_F(CliProcessTest, TwoPathsToOneFolderKeepTheLastWriterWithJobs) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "bound");
  testing::WriteFile(dir / "real" / "twin.001", testing::BuildPackage({{"a.SET", Bytes(6u << 20, '1')}}));
  testing::WriteFile(dir / "real" / "twin.002", testing::BuildPackage({{"a.SET", Bytes(10, '2')}}));
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((dir / "real").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    for (int round = 0; round < 3; ++round) {
      CliProcess run(dir.path(), {"convert", "-q", "-j", "2", "real/twin.001", "bound/twin.002"});
      const int raw = run.Wait();
      if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) ::_exit(2);
      if (testing::ReadFile(dir / "real" / "twin.set") != Bytes(10, '2')) ::_exit(1);
    }
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  if (WEXITSTATUS(raw) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "1: the earlier package wrote last; 2: the run failed";
}


// What `changetocon ARGUMENTS` writes to a terminal `columns` wide as its
// stderr (a pseudo-terminal), stdout going to /dev/null.
std::string StderrOnATerminal(const fs::path& dir, const std::vector<std::string>& arguments, unsigned short columns) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
  const std::string slaveName = ::ptsname(master);
  const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ::ioctl(slave, TIOCSWINSZ, &size);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(master);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::unsetenv("COLUMNS");
    std::vector<char*> argv{const_cast<char*>(CliProcess::Program())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(slave);
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // Once the process has closed the terminal, a read fails (EIO).
  while ((got = ::read(master, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return text;
}

// The progress line assumed 80 columns: in a 40-column terminal each update
// wrapped, and "\r" went back only to the start of the wrapped part,
// leaving a line behind at each package.
TEST_F(CliProcessTest, ProgressLineFitsANarrowTerminal) {
  TempDir dir;
  std::vector<std::string> arguments{"convert", "-j", "1"};
  for (const char* name : {"a-rather-long-package-name-for-a-narrow-terminal-1.001",
                           "花型二零二六年秋季开衫左前片第十七号样品第二版.001", "short.001"}) {
    testing::WriteFile(dir / name, testing::BuildPackage({{"a.SET", testing::ToBytes("s")}}));
    arguments.push_back(name);
  }
  for (unsigned short columns : {40, 20}) {
    const std::string text = StderrOnATerminal(dir.path(), arguments, columns);
    ASSERT_NE(text.find("[1/3] "), std::string::npos) << text;
    ASSERT_NE(text.find("[2/3] "), std::string::npos) << text;
    // Every piece between two returns fits one column less than the terminal.
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
      end = text.find_first_of("\r\n", start);
      const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::size_t width = 0;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto byte = static_cast<unsigned char>(piece[i]);
        if ((byte & 0xC0) == 0x80) continue;
        width += byte >= 0xE0 ? 2 : 1;  // the Chinese here are three-byte, two-column characters
      }
      EXPECT_LT(width, columns) << columns << ": " << piece;
    }
  }
}

}  // namespace
}  // namespace changetocon
