// The writer against what a POSIX file system lets users arrange: the
// package reached through links, hidden names that look like the writer's
// own, permissions and owners of replaced outputs, a low limit of open
// files, deep member names, and a run killed in the middle of an unpack.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/write/OutputWriter.h"
#include "tests/support/FolderFeaturesFor.h"
#include "Changetocon/write/Journal.h"
#include "Changetocon/write/RunFiles.h"
#include "tests/support/FileTree.h"
#include "tests/support/FolderAbilities.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

// A conversion of the members every package has, without the optional tables.
constexpr ConvertOptions kNoTables{.convertStitchTable = false, .convertSpeedTable = false};

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

Bytes SetPackage() { return testing::BuildPackage({{"p.SET", ToBytes("settings")}}); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// --- The package reached through a link -------------------------------------

struct LinkCase {
  const char* what;
  // Arranges the files under `dir`; returns the path given as the package.
  std::function<fs::path(const fs::path& dir)> arrange;
  std::optional<std::string> outputFolder;  // relative to dir
  bool unpack = false;
};

TEST(PackageThroughALink, AnOutputThatIsThePackagesFileIsRefusedAndNothingIsWritten) {
  const Bytes unpackable = testing::BuildPackage({{"real.bin", ToBytes("member")}});
  const std::vector<LinkCase> cases = {
      {"symbolic link pkg.001 -> pkg.set, converted beside it",
       [](const fs::path& dir) {
         testing::WriteFile(dir / "pkg.set", SetPackage());
         fs::create_symlink("pkg.set", dir / "pkg.001");
         return dir / "pkg.001";
       }},
      {"symbolic link in another folder, with an output folder holding the real file",
       [](const fs::path& dir) {
         fs::create_directories(dir / "out");
         fs::create_directories(dir / "in");
         testing::WriteFile(dir / "out" / "pkg.set", SetPackage());
         fs::create_symlink("../out/pkg.set", dir / "in" / "pkg.001");
         return dir / "in" / "pkg.001";
       },
       "out"},
      {"hard link",
       [](const fs::path& dir) {
         testing::WriteFile(dir / "pkg.001", SetPackage());
         fs::create_hard_link(dir / "pkg.001", dir / "pkg.set");
         return dir / "pkg.001";
       }},
      {"unpack: the package's real file has a member's name",
       [&](const fs::path& dir) {
         testing::WriteFile(dir / "real.bin", unpackable);
         fs::create_symlink("real.bin", dir / "pkg.001");
         return dir / "pkg.001";
       },
       std::nullopt, true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (auto why = testing::CannotMakeSymlinks(dir.path())) GTEST_SKIP() << *why;
    if (auto why = testing::CannotMakeHardLinks(dir.path())) GTEST_SKIP() << *why;
    const fs::path package = c.arrange(dir.path());
    const auto before = testing::FileTree(dir.path());
    const std::optional<fs::path> out = c.outputFolder ? std::optional(dir / *c.outputFolder) : std::nullopt;
    const Report report = c.unpack ? UnpackPackage(package, out) : ConvertPackage(package, out, kNoTables);
    ASSERT_EQ(report.code, ResultCode::Failed);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].kind, ErrorKind::OutputIsPackage);
    EXPECT_EQ(testing::FileTree(dir.path()), before);
  }
}

TEST(PackageThroughALink, ALinkToThePackageInAnOutputsPlaceIsReplacedNotFollowed) {
  TempDir dir;
  if (auto why = testing::CannotMakeSymlinks(dir.path())) GTEST_SKIP() << *why;
  testing::WriteFile(dir / "pkg.001", SetPackage());
  fs::create_symlink("pkg.001", dir / "pkg.set");
  ASSERT_TRUE(ConvertPackage(dir / "pkg.001", std::nullopt, kNoTables).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "pkg.set"));
  EXPECT_EQ(testing::ReadFile(dir / "pkg.set"), ToBytes("settings"));
  EXPECT_EQ(testing::ReadFile(dir / "pkg.001"), SetPackage());
}

// --- One package, one set -----------------------------------------------------

// The outputs named after a package in its folder are its set: an older
// ".dst" of another pattern beside a new ".con" would be knitted with it.
TEST(OneSet, AnEarlierConversionsOutputThatTheNewPackageDoesNotMakeIsRemovedAndNamed) {
  TempDir dir;
  testing::WriteFile(dir / "p.001", testing::BuildPackage({{"p.SET", ToBytes("one")}, {"p.ppp", ToBytes("ppp")}}));
  ASSERT_TRUE(ConvertPackage(dir / "p.001", std::nullopt, kNoTables).ok());
  // Not of the set: another base, another extension, a folder of an output's name.
  testing::WriteFile(dir / "p2.ppp", ToBytes("another package's"));
  testing::WriteFile(dir / "p.txt", ToBytes("a user's"));
  fs::create_directory(dir / "p.dat");
  testing::WriteFile(dir / "p.001", testing::BuildPackage({{"p.SET", ToBytes("two")}}));
  const Report report = ConvertPackage(dir / "p.001", std::nullopt, kNoTables);
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? std::string()
                                                      : report.errors[0].file + ": " + std::to_string(static_cast<int>(report.errors[0].kind)) + " " + std::to_string(report.errors[0].osError) +
                                                            " " + report.errors[0].osReason);
  EXPECT_EQ(report.written, (std::vector<fs::path>{dir / "p.set"}));
  EXPECT_EQ(report.removed, (std::vector<fs::path>{dir / "p.ppp"}));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"p.001", "p.set", "p.txt", "p2.ppp"}));
  EXPECT_TRUE(fs::is_directory(dir / "p.dat"));
  EXPECT_EQ(testing::ReadFile(dir / "p.set"), ToBytes("two"));
}

TEST(OneSet, AFailedConversionRemovesNothingOfTheEarlierSet) {
  TempDir dir;
  testing::WriteFile(dir / "p.ppp", ToBytes("earlier"));
  testing::WriteFile(dir / "p.set", ToBytes("earlier set"));
  fs::create_directory(dir / "p.yar");  // in the way of an output: the set fails
  testing::WriteFile(dir / "p.001", testing::BuildPackage({{"p.SET", ToBytes("new")}, {"p.YAR", ToBytes("yarn")}}));
  const Report report = ConvertPackage(dir / "p.001", std::nullopt, kNoTables);
  ASSERT_FALSE(report.ok());
  EXPECT_TRUE(report.removed.empty());
  EXPECT_EQ(testing::ReadFile(dir / "p.ppp"), ToBytes("earlier"));
  EXPECT_EQ(testing::ReadFile(dir / "p.set"), ToBytes("earlier set"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"p.001", "p.ppp", "p.set"}));
}

// On volumes without hard links, swaps, locks, modes, renames over a file
// or folder syncs (FAT through FUSE answered ENOSYS to fchmod, and every
// replacing run failed), each call has its fallback: a second convert, a
// second unpack and a synchronous run all replace what the first wrote.
TEST(VolumeFallbacks, RunsThatReplaceOutputsSucceedWithoutThePosixCalls) {
  const testing::FolderFeaturesFor stick(testing::kFatStick);
  for (const bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "plain");
    TempDir dir;
    const EngineOptions options{.synchronous = synchronous};
    fs::create_directory(dir / "u");
    // Each generation of the package a file of its own: fusefat stops
    // answering when a file rewritten in place is removed.
    for (const char* generation : {"one", "two"}) {
      fs::create_directory(dir / generation);
      testing::WriteFile(dir / generation / "p.001",
                         testing::BuildPackage({{"p.SET", ToBytes(generation)}, {"d/m.txt", ToBytes(generation)}}));
      ASSERT_TRUE(ConvertPackage(dir / generation / "p.001", dir.path(), kNoTables, options).ok()) << generation;
      ASSERT_TRUE(UnpackPackage(dir / generation / "p.001", dir / "u", options).ok()) << generation;
    }
    EXPECT_EQ(testing::ReadFile(dir / "p.set"), ToBytes("two"));
    EXPECT_EQ(testing::ReadFile(dir / "u" / "d" / "m.txt"), ToBytes("two"));
    for (const auto& [name, content] : testing::FileTree(dir.path())) EXPECT_EQ(name.find(".ctc-"), std::string::npos) << name;
  }
}

// Without hard links the replaced file keeps a name of its own by moving
// aside, never by a copy: placing a set costs the same for any size (on
// exFAT the copies took 0.57 s of a 0.99 s run).
TEST(VolumeFallbacks, WithoutHardLinksTheReplacedFileIsMovedAsideNotCopied) {
  const testing::FolderFeaturesFor noLinks({.hardLinks = false, .exchange = false});
  TempDir dir;
  testing::WriteFile(dir / "p.set", Bytes(1 << 20, 'o'));
  const auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t old = inode(dir / "p.set");
  testing::WriteFile(dir / "p.001", SetPackage());
  std::vector<ino_t> keptInodes;
  SetCommitStepHookForTesting([&](std::string_view step) {
    if (step != "kept") return;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".old") keptInodes.push_back(inode(entry.path()));
  });
  const Report report = ConvertPackage(dir / "p.001", std::nullopt, kNoTables);
  SetCommitStepHookForTesting(nullptr);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(keptInodes, std::vector<ino_t>{old});
  EXPECT_EQ(testing::ReadFile(dir / "p.set"), ToBytes("settings"));
}

// --- The leftover sweep ------------------------------------------------------

// A lock file of a dead run (nobody holds it) holding `list`, after the
// first line a run writes: its own tag. A lock file copied under another
// run's name names the other tag.
void DeadLock(const fs::path& folder, std::string_view tag, const std::string& list, bool ownTag = true) {
  testing::WriteFile(folder / LockFileName(tag), ToBytes(JournalHeader(ownTag ? tag : "1-00000000", "") + list));
}

TEST(LeftoverSweep, RemovesOnlyWhatADeadRunsLockListsAndNeverAUsersOrAMembersFile) {
  TempDir dir;
  testing::WriteFile(dir / "pkg.001", SetPackage());
  const std::string dead = "999999-0badf00d";
  // The dead run's files: listed, with its exact name shape.
  fs::create_directories(dir / "made" / "deeper");
  testing::WriteFile(dir / ".pkg.set.ctc-999999-0badf00d-0.new", ToBytes("temporary"));
  testing::WriteFile(dir / ".pkg.set.ctc-999999-0badf00d-1.old", ToBytes("kept"));
  testing::WriteFile(dir / "made" / "deeper" / ".m.txt.ctc-999999-0badf00d-2.new", ToBytes("member temporary"));
  DeadLock(dir.path(), dead,
           JournalFile(0, ".pkg.set.ctc-999999-0badf00d-0.new") + JournalFile(0, ".pkg.set.ctc-999999-0badf00d-1.old") +
               JournalFolder(true, 0, "made") + JournalFolder(true, 1, "deeper") +
               JournalFile(2, ".m.txt.ctc-999999-0badf00d-2.new") +
               // Listed, but not of the run's shape: a list cannot name just any file.
               JournalFile(0, "user.txt") + JournalFile(0, ".x.ctc-999999-0badf00e-3.new") +
               // A folder that was there before is never removed.
               JournalFolder(false, 0, "there") + JournalFile(3, ".t.ctc-999999-0badf00d-4.new"));
  fs::create_directories(dir / "there");
  testing::WriteFile(dir / "there" / ".t.ctc-999999-0badf00d-4.new", ToBytes("temporary"));
  // What users and members have: look-alikes, unlisted names, a broken list.
  const std::map<std::string, std::string> kept = {
      {".notes.ctc-2024-06.old", "a user's notes"},
      {".ctc-1-2.lock", "a user's file"},
      {".draft.ctc-v1-0.new", "an unpacked member"},
      {".unlisted.ctc-999999-0badf00d-7.new", "no dead run claims it"},
      {".x.ctc-999999-0badf00e-3.new", "another run's name"},
      {".y.ctc-999998-0badf00d-0.new", "listed by a lock whose list is broken"},
      {"user.txt", "a user's file"},
  };
  for (const auto& [name, text] : kept) testing::WriteFile(dir / name, ToBytes(text));
  DeadLock(dir.path(), "999998-0badf00d", "F0|zz:.y.ctc-999998-0badf00d-0.new\n");
  // Empty, of the exact shape, nobody holding it (a run killed at its first
  // write): it goes.
  testing::WriteFile(dir / LockFileName("999995-0badf00d"), {});
  // A lock file that is not the one its run made: left whole, with what it lists.
  DeadLock(dir.path(), "999996-0badf00d", JournalFile(0, ".w.ctc-999996-0badf00d-0.new"), false);
  testing::WriteFile(dir / ".w.ctc-999996-0badf00d-0.new", ToBytes("not proven"));
  const Bytes forged = testing::ReadFile(dir / LockFileName("999996-0badf00d"));
  // A live run's lock and temporary.
  const std::string live = "999997-0badf00d";
  DeadLock(dir.path(), live, JournalFile(0, ".z.ctc-999997-0badf00d-0.new"));
  testing::WriteFile(dir / ".z.ctc-999997-0badf00d-0.new", ToBytes("live"));
  const Bytes liveLock = testing::ReadFile(dir / LockFileName(live));
  const int held = ::open((dir / LockFileName(live)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(ConvertPackage(dir / "pkg.001", std::nullopt, kNoTables).ok());
  ::close(held);

  std::map<std::string, std::string> expected = kept;
  expected["pkg.001"] = Text(SetPackage());
  expected["pkg.set"] = "settings";
  expected[LockFileName(live)] = Text(liveLock);
  expected["there"] = "/";
  expected[LockFileName("999996-0badf00d")] = Text(forged);
  expected[".w.ctc-999996-0badf00d-0.new"] = "not proven";
  expected[".z.ctc-999997-0badf00d-0.new"] = "live";
  EXPECT_EQ(testing::FileTree(dir.path()), expected);
}

TEST(LeftoverSweep, NameShapesAreExact) {
  EXPECT_EQ(TagOfLockFile(".ctc-12-0badf00d.lock"), "12-0badf00d");
  for (const char* name : {".ctc-1-2.lock", ".ctc-012-0badf00d.lock", ".ctc-12-0BADF00D.lock", ".ctc-12-0badf00d0.lock",
                           ".ctc-x-0badf00d.lock", "x.ctc-12-0badf00d.lock", ".ctc-12-0badf00d.lock.old"})
    EXPECT_EQ(TagOfLockFile(name), "") << name;
  EXPECT_TRUE(IsRunFileOf(".a.ctc-12-0badf00d-0.new", "12-0badf00d"));
  EXPECT_TRUE(IsRunFileOf(".a.ctc-12-0badf00d-31.old", "12-0badf00d"));
  for (const char* name : {".a.ctc-12-0badf00d-01.new", ".a.ctc-12-0badf00d-.new", ".ctc-12-0badf00d-0.new",
                           "a.ctc-12-0badf00d-0.new", ".a.ctc-12-0badf00d-0.new.x", ".a.ctc-12-0badf00d-0.lock"})
    EXPECT_FALSE(IsRunFileOf(name, "12-0badf00d")) << name;
  EXPECT_EQ(RunFileName("abc.con", "12-0badf00d", 7, RunFileKind::Kept), ".abc.con.ctc-12-0badf00d-7.old");
  // Names holding line breaks and the journal's own marks survive it; a
  // record cut short ends it.
  const std::string header = JournalHeader("12-0badf00d", "");
  const std::string list = header + JournalFolder(true, 0, "a\nb") + JournalFolder(false, 1, "F1|2:x") +
                           JournalFile(2, ".n.ctc-12-0badf00d-0.new") + "F1|99:cut short";
  const Journal parsed = ParseJournal(list);
  EXPECT_EQ(parsed.tag, "12-0badf00d");
  ASSERT_EQ(parsed.folders.size(), 2u);
  EXPECT_EQ(parsed.folders[1].name, "F1|2:x");
  EXPECT_EQ(parsed.folders[1].parent, 1u);
  EXPECT_FALSE(parsed.folders[1].made);
  ASSERT_EQ(parsed.files.size(), 1u);
  EXPECT_EQ(parsed.files[0].folder, 2u);
  // An entry never climbs out of the lock's folder nor names a folder not listed before it.
  EXPECT_TRUE(ParseJournal(header + JournalFolder(true, 0, "..")).folders.empty());
  EXPECT_TRUE(ParseJournal(header + JournalFolder(true, 0, "a/b")).folders.empty());
  EXPECT_TRUE(ParseJournal(header + JournalFolder(true, 1, "a")).folders.empty());
  EXPECT_TRUE(ParseJournal(header + JournalFile(1, ".n.ctc-12-0badf00d-0.new")).files.empty());
  // Without the first line nothing is read.
  const Journal headless = ParseJournal(JournalFile(0, ".n.ctc-12-0badf00d-0.new"));
  EXPECT_FALSE(headless.headed);
  EXPECT_TRUE(headless.files.empty());
}

// A set's record is complete only with its end mark after exactly the
// entries it announced; marks after it say how far the run came.
TEST(Journal, ASetsRecordIsCompleteOnlyWhole) {
  const std::string header = JournalHeader("12-0badf00d", "boot:42");
  const std::string record = JournalRecordBegins(2) +
                             JournalMove(0, ".a.con.ctc-12-0badf00d-0.new", "a.con", ".a.con.ctc-12-0badf00d-2.old", 5, 77) +
                             JournalRetire(0, "a.dst", ".a.dst.ctc-12-0badf00d-3.old");
  const Journal cut = ParseJournal(header + record);
  EXPECT_EQ(cut.host, "boot:42");
  EXPECT_EQ(cut.entries.size(), 2u);
  EXPECT_FALSE(cut.recordComplete);
  const Journal whole = ParseJournal(header + record + JournalRecordEnds() + JournalSwapped(0) + JournalTakingBack() +
                                     JournalSettled(1));
  ASSERT_TRUE(whole.recordComplete);
  EXPECT_EQ(whole.entries[0].target, "a.con");
  EXPECT_EQ(whole.entries[0].size, 5u);
  EXPECT_EQ(whole.entries[0].inode, 77u);
  EXPECT_TRUE(whole.entries[1].retire);
  EXPECT_EQ(whole.swapped, std::set<std::size_t>{0});
  EXPECT_EQ(whole.settled, std::set<std::size_t>{1});
  EXPECT_TRUE(whole.takingBack);
  EXPECT_FALSE(whole.placed);
  // Too few or too many entries for the count, or a mark naming no entry: not whole.
  EXPECT_FALSE(ParseJournal(header + JournalRecordBegins(3) + record.substr(2) + JournalRecordEnds()).recordComplete);
  EXPECT_FALSE(ParseJournal(header + JournalRecordBegins(1) + record.substr(2) + JournalRecordEnds()).recordComplete);
  EXPECT_TRUE(ParseJournal(header + record + JournalRecordEnds() + JournalSwapped(2)).swapped.empty());
  // A move whose own names are paths is not one.
  EXPECT_TRUE(ParseJournal(header + JournalRecordBegins(1) + JournalMove(0, "../x", "a.con", "", 1, 1)).entries.empty());
}

// A run killed in the middle of an unpack leaves named temporaries in member
// folders it made; the next run into the top folder finds them all through
// the dead run's lock and takes them and those folders away.
TEST(LeftoverSweep, AKilledUnpacksTemporariesInMemberFoldersAreRemovedByTheNextRun) {
  TempDir dir;
  std::vector<testing::Member> members;
  // More members than get unnamed files, so that named temporaries are made.
  for (int i = 0; i < 40; ++i) members.push_back({"sub/deeper/m" + std::to_string(i) + ".txt", ToBytes("x")});
  testing::WriteFile(dir / "pkg.001", testing::BuildPackage(members));
  const pid_t child = ::fork();
  if (child == 0) {
    int staged = 0;
    SetCommitStepHookForTesting([&](std::string_view step) {
      if (step == "staged" && ++staged == 30) ::raise(SIGKILL);
    });
    UnpackPackage(dir / "pkg.001", std::nullopt);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::size_t leftovers = 0;
  for (const auto& [name, text] : testing::FileTree(dir.path())) leftovers += name.find(".ctc-") != std::string::npos;
  ASSERT_GT(leftovers, 2u);  // the lock and some temporaries in sub/deeper

  testing::WriteFile(dir / "next.001", SetPackage());
  ASSERT_TRUE(ConvertPackage(dir / "next.001", std::nullopt, kNoTables).ok());
  std::map<std::string, std::string> expected;
  const Bytes package = testing::BuildPackage(members);
  expected["pkg.001"] = Text(package);
  expected["next.001"] = Text(SetPackage());
  expected["next.set"] = "settings";
  EXPECT_EQ(testing::FileTree(dir.path()), expected);
}

// --- Permissions of replaced outputs -----------------------------------------

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ReplacedOutputs, KeepTheReplacedFilesModeAndANewFileGetsTheUmasks) {
  struct ModeCase {
    mode_t before;  // 0: no file there before
    mode_t umask;
    mode_t after;
  };
  const ModeCase cases[] = {{0600, 022, 0600}, {0444, 022, 0444}, {0640, 077, 0640}, {0755, 022, 0755},
                            {0, 022, 0644},    {0, 077, 0600},    {0, 002, 0664}};
  for (const ModeCase& c : cases) {
    for (const bool unpack : {false, true}) {
      SCOPED_TRACE(::testing::Message() << std::oct << c.before << " umask " << c.umask << (unpack ? " unpack" : ""));
      TempDir dir;
      if (auto why = testing::CannotKeepModes(dir.path())) GTEST_SKIP() << *why;
      testing::WriteFile(dir / "pkg.001", testing::BuildPackage({{"p.SET", ToBytes("settings")}}));
      const fs::path output = dir / (unpack ? "p.SET" : "pkg.set");
      if (c.before != 0) {
        testing::WriteFile(output, ToBytes("old"));
        ASSERT_EQ(::chmod(output.c_str(), c.before), 0);
      }
      const mode_t saved = ::umask(c.umask);
      const Report report = unpack ? UnpackPackage(dir / "pkg.001", std::nullopt) : ConvertPackage(dir / "pkg.001", std::nullopt, kNoTables);
      ::umask(saved);
      ASSERT_TRUE(report.ok());
      EXPECT_EQ(testing::ReadFile(output), ToBytes("settings"));
      EXPECT_EQ(ModeOf(output), c.after);
    }
  }
}

TEST(ReplacedOutputs, KeepTheReplacedFilesOwnerAndGroupWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives files to others";
  TempDir dir;
  if (auto why = testing::CannotKeepOwners(dir.path())) GTEST_SKIP() << *why;
  if (auto why = testing::CannotKeepModes(dir.path())) GTEST_SKIP() << *why;
  testing::WriteFile(dir / "pkg.001", SetPackage());
  testing::WriteFile(dir / "pkg.set", ToBytes("old"));
  ASSERT_EQ(::chown((dir / "pkg.set").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod((dir / "pkg.set").c_str(), 04750), 0);
  ASSERT_TRUE(ConvertPackage(dir / "pkg.001", std::nullopt, kNoTables).ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "pkg.set").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
}

// --- Open files and deep names -----------------------------------------------

// Lowers the soft limit of open files for the scope.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

std::string Deep(int depth, const std::string& file) {
  std::string name;
  for (int i = 0; i < depth; ++i) name += "d/";
  return name + file;
}

TEST(DeepMembers, ManyAndDeepFoldersNeedOnlyAFewOpenFiles) {
  TempDir dir;
  std::vector<testing::Member> members;
  members.push_back({Deep(250, "deep.txt"), ToBytes("deep")});
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int i = 0; i < 100; ++i) members.push_back({"f" + std::to_string(i) + "/g/m.txt", ToBytes("wide")});
  GCC12_BOGUS_RESTRICT_END
  testing::WriteFile(dir / "pkg.001", testing::BuildPackage(members, testing::TarFormat::Pax));
  Report report;
  {
    const OpenFileLimit limit(48);
    report = UnpackPackage(dir / "pkg.001", std::nullopt);
  }
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(testing::ReadFile(dir / Deep(250, "deep.txt")), ToBytes("deep"));
  EXPECT_EQ(testing::ReadFile(dir / "f99" / "g" / "m.txt"), ToBytes("wide"));
}

TEST(DeepMembers, NamesTooDeepOrTooLongAreSkippedWithAWarningAndLeaveNothing) {
  TempDir dir;
  const std::string tooDeep = Deep(257, "x.txt");
  std::string tooLong = "long";
  while (tooLong.size() <= 4096) tooLong += "/" + std::string(250, 'n');
  ASSERT_GT(tooLong.size(), 4096u);
  const std::string sixteenThousand = Deep(16000, "x.txt");
  testing::WriteFile(dir / "pkg.001", testing::BuildPackage({{tooDeep, ToBytes("a")},
                                                            {Deep(256, "ok.txt"), ToBytes("ok")},
                                                            {tooLong, ToBytes("b")},
                                                            {sixteenThousand, ToBytes("c")}},
                                                           testing::TarFormat::Pax));
  const Report report = UnpackPackage(dir / "pkg.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<std::string> skipped;
  for (const Warning& w : report.warnings) {
    EXPECT_EQ(w.kind, WarningKind::MemberNotWritten);
    skipped.push_back(w.member);
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{tooDeep, tooLong, sixteenThousand}));
  EXPECT_EQ(testing::ReadFile(dir / Deep(256, "ok.txt")), ToBytes("ok"));
  EXPECT_FALSE(fs::exists(dir / Deep(256, "d")));
}

TEST(DeepMembers, AFailedUnpackTakesBackEveryFolderItMade) {
  TempDir dir;
  if (auto why = testing::CannotMakeSymlinks(dir.path())) GTEST_SKIP() << *why;
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink("elsewhere", dir / "link");
  testing::WriteFile(dir / "pkg.001",
                     testing::BuildPackage({{Deep(200, "a.txt"), ToBytes("a")}, {"link/b.txt", ToBytes("b")}},
                                           testing::TarFormat::Pax));
  const auto before = testing::FileTree(dir.path());
  const Report report = UnpackPackage(dir / "pkg.001", std::nullopt);
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::LinkInTheWay);
  EXPECT_EQ(testing::FileTree(dir.path()), before);
}

}  // namespace
}  // namespace changetocon
