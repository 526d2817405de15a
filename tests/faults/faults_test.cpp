// Failing disks and a changing file system under the writer and the unpack
// command: a read-only output directory, a disk that fills up, an output
// name taken by a directory, a symlink where an output goes, and a package
// that changes between the check and the read. In every case a failure
// names the file concerned, leaves no partial or temporary file, and leaves
// earlier outputs as they were.
//
// Faults that need a process of their own (a file size limit, a mount seen
// only by this test) run in a forked child, which sends back what it saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// What a call left behind.
struct Outcome {
  int code = -1;
  int errorKind = -1;  // -1: no error
  std::string errorFile;  // file name of the first error's file
  std::string osReason;
  std::vector<std::string> entries;            // the output directory, every entry
  std::map<std::string, std::string> contents;  // regular files read after the call

  std::string Serialize() const {
    std::ostringstream out;
    out << code << '\n' << errorKind << '\n' << errorFile << '\n' << osReason << '\n' << entries.size() << '\n';
    for (const std::string& entry : entries) out << entry << '\n';
    out << contents.size() << '\n';
    for (const auto& [name, text] : contents) out << name << '\n' << text.size() << '\n' << text;
    return out.str();
  }
  static Outcome Parse(const std::string& text) {
    std::istringstream in(text);
    Outcome outcome;
    std::size_t count = 0;
    in >> outcome.code >> outcome.errorKind;
    in.ignore();
    std::getline(in, outcome.errorFile);
    std::getline(in, outcome.osReason);
    in >> count;
    in.ignore();
    outcome.entries.resize(count);
    for (std::string& entry : outcome.entries) std::getline(in, entry);
    in >> count;
    in.ignore();
    for (std::size_t i = 0; i < count; ++i) {
      std::string name;
      std::size_t size = 0;
      std::getline(in, name);
      in >> size;
      in.ignore();
      std::string body(size, '\0');
      in.read(body.data(), static_cast<std::streamsize>(size));
      outcome.contents[name] = body;
    }
    return outcome;
  }
};

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Outcome Observe(const Report& report, const fs::path& out, const std::vector<std::string>& read) {
  Outcome outcome;
  outcome.code = static_cast<int>(report.code);
  if (!report.errors.empty()) {
    outcome.errorKind = static_cast<int>(report.errors[0].kind);
    outcome.errorFile = fs::path(report.errors[0].file).filename().string();
    outcome.osReason = report.errors[0].osReason;
  }
  outcome.entries = Entries(out);
  for (const std::string& name : read) {
    std::error_code error;
    if (fs::is_regular_file(out / name, error)) {
      const Bytes bytes = testing::ReadFile(out / name);
      outcome.contents[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return outcome;
}

// How a fault is put in place around the call.
enum class Isolation {
  None,           // in this process
  FileSizeLimit,  // child: RLIMIT_FSIZE, SIGXFSZ ignored, so writes fail with EFBIG
  ReadOnlyMount,  // child, own mount namespace: the output directory bind-mounted read-only
  SmallTmpfs,     // child, own mount namespace: a 64 KiB tmpfs as the output directory
  BusyOutput,     // child, own mount namespace: a file mounted over the ".ppp" outputs, so that
                  // renaming onto them fails (EBUSY), as it does for a file open elsewhere on Windows
};

constexpr rlim_t kFileSizeLimit = 64 * 1024;
constexpr int kCannotIsolate = 77;

bool PrivateMountNamespace() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Puts the fault's mount in place before the files are arranged (tmpfs) or after (read-only).
bool IsolateBefore(Isolation isolation, const fs::path& out) {
  if (isolation != Isolation::SmallTmpfs) return true;
  return PrivateMountNamespace() && ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=64k") == 0;
}

bool IsolateAfter(Isolation isolation, const fs::path& out) {
  switch (isolation) {
    case Isolation::None:
    case Isolation::SmallTmpfs:
      return true;
    case Isolation::FileSizeLimit: {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kFileSizeLimit, kFileSizeLimit};
      return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    case Isolation::ReadOnlyMount:
      return PrivateMountNamespace() && ::mount(out.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
             ::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    case Isolation::BusyOutput: {
      if (!PrivateMountNamespace()) return false;
      // Any file but the package will do: with the package itself mounted
      // there, the output would be the package, which is refused before any
      // rename is tried.
      const fs::path cover = out.parent_path() / "cover";
      testing::WriteFile(cover, ToBytes("cover"));
      for (const char* name : {"abc.ppp", "a.ppp"}) {
        testing::WriteFile(out / name, ToBytes("earlier"));
        if (::mount(cover.c_str(), (out / name).c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
      }
      return true;
    }
  }
  return false;
}

struct Fault {
  std::string what;
  Isolation isolation = Isolation::None;
  // Writes the package and the earlier files into `dir` (the package) and `out` (the outputs).
  std::function<void(const fs::path& dir, const fs::path& out)> arrange;
  std::function<Report(const fs::path& dir, const fs::path& out)> act;
  std::vector<std::string> read;  // files of `out` whose content is checked afterwards
};

// Runs the fault; nullopt when this machine cannot put it in place.
std::optional<Outcome> RunFault(const Fault& fault, const fs::path& dir) {
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto body = [&]() -> std::optional<Outcome> {
    if (!IsolateBefore(fault.isolation, out)) return std::nullopt;
    fault.arrange(dir, out);
    if (!IsolateAfter(fault.isolation, out)) return std::nullopt;
    const Report report = fault.act(dir, out);
    return Observe(report, out, fault.read);
  };
  if (fault.isolation == Isolation::None) return body();

  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    const std::optional<Outcome> outcome = body();
    if (!outcome) ::_exit(kCannotIsolate);
    const std::string text = outcome->Serialize();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(pipe[1], text.data() + sent, text.size() - sent);
      if (n <= 0) ::_exit(1);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotIsolate) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << fault.what << ": the child did not finish (status " << status << ")";
    return std::nullopt;
  }
  return Outcome::Parse(text);
}

// --- The packages and the two commands ---------------------------------------

// A small ".SET" member, then a ".ppp" member of 200 KiB: larger than the
// file size limit and the small tmpfs, so its output is the one that fails.
Bytes BigPackage() {
  return testing::BuildPackage({{"a.SET", ToBytes("new settings")}, {"a.ppp", Bytes(200 * 1024, 'p')}});
}

Bytes SmallPackage() { return testing::BuildPackage({{"a.SET", ToBytes("new settings")}, {"a.ppp", ToBytes("new ppp")}}); }

Report Convert(const fs::path& dir, const fs::path& out, const EngineOptions& options = {}) {
  return ConvertPackage(dir / "abc.001", out, ConvertOptions{}, options);
}

Report Unpack(const fs::path& dir, const fs::path& out) { return UnpackPackage(dir / "abc.001", out); }

// The earlier outputs of both commands, which a failure must leave as they are.
void ArrangeEarlier(const fs::path& out) {
  testing::WriteFile(out / "abc.set", ToBytes("earlier"));
  testing::WriteFile(out / "a.SET", ToBytes("earlier"));
}

const std::vector<std::string> kEarlier = {"a.SET", "abc.set"};
const std::map<std::string, std::string> kEarlierContents = {{"a.SET", "earlier"}, {"abc.set", "earlier"}};

Fault ConvertFault(std::string what, Isolation isolation, Bytes package) {
  return Fault{std::move(what), isolation,
               [package](const fs::path& dir, const fs::path& out) {
                 testing::WriteFile(dir / "abc.001", package);
                 ArrangeEarlier(out);
               },
               [](const fs::path& dir, const fs::path& out) { return Convert(dir, out); }, kEarlier};
}

Fault UnpackFault(std::string what, Isolation isolation, Bytes package) {
  Fault fault = ConvertFault(std::move(what), isolation, std::move(package));
  fault.act = [](const fs::path& dir, const fs::path& out) { return Unpack(dir, out); };
  return fault;
}

// A failed call: result 2, an output error naming one of `files` with the
// OS's reason, and the output directory exactly as it was.
void ExpectCleanFailure(const Fault& fault, const Outcome& outcome, const std::vector<std::string>& files) {
  SCOPED_TRACE(fault.what);
  EXPECT_EQ(outcome.code, static_cast<int>(ResultCode::Failed));
  EXPECT_EQ(outcome.errorKind, static_cast<int>(ErrorKind::OutputFailed));
  EXPECT_NE(std::find(files.begin(), files.end(), outcome.errorFile), files.end()) << outcome.errorFile;
  EXPECT_FALSE(outcome.osReason.empty());
  EXPECT_EQ(outcome.entries, kEarlier);  // no partial output, no temporary
  EXPECT_EQ(outcome.contents, kEarlierContents);
}

// --- The faults ---------------------------------------------------------------

TEST(Faults, ReadOnlyOutputDirectory) {
  // Root ignores permission bits, so as root the directory is made read-only
  // by a read-only bind mount in a mount namespace of the test's own.
  const bool root = ::geteuid() == 0;
  const Isolation isolation = root ? Isolation::ReadOnlyMount : Isolation::None;
  const Fault faults[] = {ConvertFault("convert into a read-only directory", isolation, SmallPackage()),
                          UnpackFault("unpack into a read-only directory", isolation, SmallPackage())};
  const std::vector<std::string> named[] = {{"abc.set"}, {"KnitCA1.tar"}};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    TempDir dir;
    Fault fault = faults[i];
    if (!root) {
      const auto arrange = fault.arrange;
      fault.arrange = [arrange](const fs::path& d, const fs::path& out) {
        arrange(d, out);
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
      };
    }
    const std::optional<Outcome> outcome = RunFault(fault, dir.path());
    if (!root) fs::permissions(dir / "out", fs::perms::owner_all);  // so that the directory can be removed
    if (!outcome) GTEST_SKIP() << "running as root without the right to mount: cannot make a read-only directory";
    ExpectCleanFailure(fault, *outcome, named[i]);
  }
}

TEST(Faults, DiskFillsUpUnderAFileSizeLimit) {
  const Fault faults[] = {ConvertFault("convert past the file size limit", Isolation::FileSizeLimit, BigPackage()),
                          UnpackFault("unpack past the file size limit", Isolation::FileSizeLimit, BigPackage())};
  // The tar copy is written as the image arrives, so in an unpack either it
  // or the big member's file is the first to hit the limit.
  const std::vector<std::string> named[] = {{"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    TempDir dir;
    const std::optional<Outcome> outcome = RunFault(faults[i], dir.path());
    ASSERT_TRUE(outcome.has_value());
    ExpectCleanFailure(faults[i], *outcome, named[i]);
  }
}

TEST(Faults, DiskFillsUpOnASmallTmpfs) {
  const Fault faults[] = {ConvertFault("convert onto a full tmpfs", Isolation::SmallTmpfs, BigPackage()),
                          UnpackFault("unpack onto a full tmpfs", Isolation::SmallTmpfs, BigPackage())};
  const std::vector<std::string> named[] = {{"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    TempDir dir;
    const std::optional<Outcome> outcome = RunFault(faults[i], dir.path());
    if (!outcome) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and a mount namespace)";
    ExpectCleanFailure(faults[i], *outcome, named[i]);
    EXPECT_NE(outcome->osReason.find("space"), std::string::npos) << outcome->osReason;
  }
}

TEST(Faults, OutputNameTakenByADirectory) {
  // abc.ppp and a.ppp are directories; the outputs staged before them must
  // not replace the earlier files either.
  Fault faults[] = {ConvertFault("convert onto a directory", Isolation::None, SmallPackage()),
                    UnpackFault("unpack onto a directory", Isolation::None, SmallPackage())};
  for (Fault& fault : faults) {
    const auto arrange = fault.arrange;
    fault.arrange = [arrange](const fs::path& dir, const fs::path& out) {
      arrange(dir, out);
      fs::create_directory(out / "abc.ppp");
      fs::create_directory(out / "a.ppp");
    };
  }
  const std::vector<std::string> named[] = {{"abc.ppp"}, {"a.ppp"}};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    TempDir dir;
    const std::optional<Outcome> outcome = RunFault(faults[i], dir.path());
    ASSERT_TRUE(outcome.has_value());
    SCOPED_TRACE(faults[i].what);
    EXPECT_EQ(outcome->code, static_cast<int>(ResultCode::Failed));
    EXPECT_EQ(outcome->errorKind, static_cast<int>(ErrorKind::OutputFailed));
    EXPECT_EQ(outcome->errorFile, named[i][0]);
    EXPECT_FALSE(outcome->osReason.empty());
    EXPECT_EQ(outcome->entries, (std::vector<std::string>{"a.SET", "a.ppp", "abc.ppp", "abc.set"}));
    EXPECT_EQ(outcome->contents, kEarlierContents);
    EXPECT_TRUE(fs::is_empty(dir / "out" / named[i][0]));
  }
}

TEST(Faults, SymlinkWhereAnOutputGoesIsReplacedNotFollowed) {
  // Links to a file, to a name that does not exist (following it would
  // create that file) and to a directory (following it would write into it).
  struct Link {
    const char* what;
    std::function<void(const fs::path& dir, const fs::path& link)> make;
  };
  const Link links[] = {
      {"link to a file",
       [](const fs::path& dir, const fs::path& link) {
         testing::WriteFile(dir / "victim", ToBytes("keep me"));
         fs::create_symlink(dir / "victim", link);
       }},
      {"dangling link", [](const fs::path& dir, const fs::path& link) { fs::create_symlink(dir / "victim", link); }},
      {"link to a directory",
       [](const fs::path& dir, const fs::path& link) {
         fs::create_directory(dir / "victims");
         fs::create_directory_symlink(dir / "victims", link);
       }},
  };
  for (const Link& link : links) {
    for (const bool unpack : {false, true}) {
      SCOPED_TRACE(std::string(link.what) + (unpack ? ", unpack" : ", convert"));
      TempDir dir;
      const fs::path out = dir / "out";
      fs::create_directory(out);
      testing::WriteFile(dir / "abc.001", SmallPackage());
      const fs::path output = out / (unpack ? "a.SET" : "abc.set");
      link.make(dir.path(), output);
      const Report report = unpack ? Unpack(dir.path(), out) : Convert(dir.path(), out);
      if (unpack) {
        // Unpack never writes through a link, nor replaces one: it fails
        // naming the member and the link, and changes nothing.
        ASSERT_EQ(report.code, ResultCode::Failed);
        EXPECT_EQ(report.errors.at(0).kind, ErrorKind::LinkInTheWay);
        EXPECT_EQ(report.errors.at(0).member, "a.SET");
        EXPECT_EQ(fs::path(report.errors.at(0).file), output);
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(Entries(out), (std::vector<std::string>{"a.SET"}));
      } else {
        ASSERT_TRUE(report.ok());
        EXPECT_FALSE(fs::is_symlink(output));
        EXPECT_EQ(testing::ReadFile(output), ToBytes("new settings"));
      }
      // Whatever the link pointed at is as it was.
      std::vector<std::string> besides = Entries(dir.path());
      if (fs::exists(dir / "victim")) {
        EXPECT_EQ(testing::ReadFile(dir / "victim"), ToBytes("keep me"));
      }
      if (fs::exists(dir / "victims")) {
        EXPECT_TRUE(fs::is_empty(dir / "victims"));
      }
      besides.erase(std::remove(besides.begin(), besides.end(), "victim"), besides.end());
      besides.erase(std::remove(besides.begin(), besides.end(), "victims"), besides.end());
      EXPECT_EQ(besides, (std::vector<std::string>{"abc.001", "out"}));
      EXPECT_EQ(fs::exists(dir / "victim"), std::string(link.what) == "link to a file");
    }
  }
}

TEST(Faults, RenameFailingHalfwayKeepsEarlierOutputs) {
  // The outputs are renamed into place one after the other. When one rename
  // fails after others succeeded, the files already replaced must come back.
  const Fault faults[] = {ConvertFault("convert with abc.ppp busy", Isolation::BusyOutput, SmallPackage()),
                          UnpackFault("unpack with a.ppp busy", Isolation::BusyOutput, SmallPackage())};
  const char* named[] = {"abc.ppp", "a.ppp"};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(faults[i].what);
    TempDir dir;
    const std::optional<Outcome> outcome = RunFault(faults[i], dir.path());
    if (!outcome) GTEST_SKIP() << "cannot mount here (needs root and a mount namespace)";
    EXPECT_EQ(outcome->code, static_cast<int>(ResultCode::Failed));
    EXPECT_EQ(outcome->errorKind, static_cast<int>(ErrorKind::OutputFailed));
    EXPECT_EQ(outcome->errorFile, named[i]);
    EXPECT_FALSE(outcome->osReason.empty());
    EXPECT_EQ(outcome->entries, (std::vector<std::string>{"a.SET", "a.ppp", "abc.ppp", "abc.set"}));
    EXPECT_EQ(outcome->contents, kEarlierContents);
  }
}

// The progress sink runs at the two points that frame the check and the
// read: Started before the package is opened, Opened once it is open.
Fault ChangeTheConvertedPackage(std::string what, ProgressEvent when,
                                std::function<void(const fs::path& package)> change) {
  Fault fault = ConvertFault(std::move(what), Isolation::None, SmallPackage());
  fault.act = [when, change](const fs::path& dir, const fs::path& out) {
    EngineOptions options;
    options.progress = [&](ProgressEvent event, const fs::path&) {
      if (event == when) change(dir / "abc.001");
    };
    return Convert(dir, out, options);
  };
  return fault;
}

TEST(Faults, PackageChangedBetweenTheCheckAndTheRead) {
  struct Case {
    Fault fault;
    ResultCode code;
    std::optional<ErrorKind> error;
  };
  const auto remove = [](const fs::path& package) { fs::remove(package); };
  const auto truncate = [](const fs::path& package) { fs::resize_file(package, fs::file_size(package) / 2); };
  Fault unpackMissing = UnpackFault("unpack a package deleted before the call", Isolation::None, SmallPackage());
  const auto arrange = unpackMissing.arrange;
  unpackMissing.arrange = [arrange](const fs::path& dir, const fs::path& out) {
    arrange(dir, out);
    fs::remove(dir / "abc.001");
  };
  const Case cases[] = {
      {ChangeTheConvertedPackage("convert a package deleted before it is opened", ProgressEvent::Started, remove),
       ResultCode::CannotOpen, ErrorKind::CannotOpenPackage},
      {ChangeTheConvertedPackage("convert a package cut short once it is open", ProgressEvent::Opened, truncate),
       ResultCode::Failed, ErrorKind::TruncatedGzip},
      {unpackMissing, ResultCode::CannotOpen, ErrorKind::CannotOpenPackage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.what);
    TempDir dir;
    const std::optional<Outcome> outcome = RunFault(c.fault, dir.path());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->code, static_cast<int>(c.code));
    EXPECT_EQ(outcome->errorKind, static_cast<int>(*c.error));
    EXPECT_EQ(outcome->errorFile, "abc.001");
    EXPECT_EQ(outcome->entries, kEarlier);
    EXPECT_EQ(outcome->contents, kEarlierContents);
  }
}

TEST(Faults, PackageDeletedOnceOpenIsStillReadWhole) {
  // The open stream keeps the file's data: a package removed after it was
  // opened converts in full (on POSIX systems; Windows refuses the removal).
  TempDir dir;
  Fault fault = ChangeTheConvertedPackage("convert a package deleted once it is open", ProgressEvent::Opened,
                                          [](const fs::path& package) { fs::remove(package); });
  const std::optional<Outcome> outcome = RunFault(fault, dir.path());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->code, static_cast<int>(ResultCode::Success));
  EXPECT_EQ(outcome->entries, (std::vector<std::string>{"a.SET", "abc.ppp", "abc.set"}));
  EXPECT_EQ(outcome->contents.at("abc.set"), "new settings");
}

}  // namespace
}  // namespace changetocon
