// The Windows writer on the volumes it meets: FAT32 and exFAT sticks (no
// hard links, no POSIX renames, file numbers that change), read-only
// outputs, outputs held open by another program, and paths past 260
// characters. Each missing call is taken away through the folder features
// switch, which makes it fail as such a volume answers. The cases look at
// the folder's calls and at what a conversion leaves in the folder, so
// they hold whatever the transaction does inside. Windows only.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderFeatures.h"
#include "Changetocon/write/OutputFolder.h"
#include "tests/support/FolderFeaturesFor.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;
using Name = OutputFolder::Name;

struct FeatureCase {
  const char* name;
  FolderFeatures features;
};

const FeatureCase kFeatureCases[] = {
    {"AllCalls", {}},
    {"NoHardLinks", {.hardLinks = false}},
    {"NoPosixRename", {.replacingRename = false}},
    {"NoLocks", {.locks = false}},
    {"NoPermissions", {.permissions = false}},
    {"Stick", testing::kFatStick},
};

std::string CaseName(const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.name; }

// Every entry directly in `folder` (hidden ones too), with a file's bytes.
std::map<std::string, Bytes> Entries(const fs::path& folder) {
  std::map<std::string, Bytes> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    entries[PathToUtf8(entry.path().filename())] = entry.is_regular_file() ? testing::ReadFile(entry.path()) : Bytes{};
  return entries;
}

DWORD Attributes(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

void MarkReadOnly(const fs::path& path, bool on) {
  const DWORD attributes = Attributes(path);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), on ? attributes | FILE_ATTRIBUTE_READONLY
                                                   : attributes & ~FILE_ATTRIBUTE_READONLY));
}

// Another program holding `path` open as a virus scanner or the knitting
// software does: reading, sharing neither writing nor deletion, so that
// the file can be neither replaced, renamed nor removed while it is held.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (letGo_.joinable()) letGo_.join();
    Close();
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  // Lets go after `delay`, from another thread.
  void CloseAfter(std::chrono::milliseconds delay) {
    letGo_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      Close();
    });
  }

 private:
  HANDLE handle_;
  std::thread letGo_;
};

void Write(const OutputFolder& folder, const Name& name, std::string_view text) {
  std::FILE* file = folder.CreateNew(name);
  ASSERT_NE(file, nullptr) << PathToUtf8(name);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fclose(file), 0);
}

struct OpenFolder {
  TempDir dir;
  OutputFolder folder;
  OpenFolder() { EXPECT_EQ(OutputFolder::Open(dir.path(), folder), 0); }
  fs::path operator/(const char* name) const { return dir.path() / name; }
};

class FolderCalls : public ::testing::TestWithParam<FeatureCase> {};

INSTANTIATE_TEST_SUITE_P(Volumes, FolderCalls, ::testing::ValuesIn(kFeatureCases), CaseName);

// A hard link where the volume has them; where it has none, the call fails
// and leaves nothing, and moving the file aside (what the writer does
// then) keeps its bytes under the new name.
TEST_P(FolderCalls, KeepAsLinksOrFailsLeavingNothing) {
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  Write(at.folder, L"p.con", "old");
  const int error = at.folder.KeepAs(L"p.con", L".p.con.kept");
  if (GetParam().features.hardLinks) {
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{".p.con.kept", ToBytes("old")},
                                                                      {"p.con", ToBytes("old")}}));
    return;
  }
  EXPECT_NE(error, 0);
  EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{"p.con", ToBytes("old")}}));
  ASSERT_EQ(at.folder.Replace(L"p.con", L".p.con.kept", false), 0);
  EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{".p.con.kept", ToBytes("old")}}));
}

// A rename over an existing file and onto a free name, with the POSIX
// rename or its MoveFileEx fallback.
TEST_P(FolderCalls, ReplacePutsTheFileInPlace) {
  const testing::FolderFeaturesFor features(GetParam().features);
  for (const bool writeThrough : {false, true}) {
    OpenFolder at;
    Write(at.folder, L"p.con", "old");
    Write(at.folder, L".p.con.new", "new");
    Write(at.folder, L".p.dat.new", "dat");
    ASSERT_EQ(at.folder.Replace(L".p.con.new", L"p.con", writeThrough), 0);
    ASSERT_EQ(at.folder.Replace(L".p.dat.new", L"p.dat", writeThrough), 0);
    EXPECT_EQ(Entries(at.dir.path()),
              (std::map<std::string, Bytes>{{"p.con", ToBytes("new")}, {"p.dat", ToBytes("dat")}}));
  }
}

// A file held open by another program for a moment is waited for: the
// rename over it, and the removal of it, succeed once it is let go.
TEST_P(FolderCalls, FileHeldOpenForAMomentIsWaitedFor) {
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  Write(at.folder, L"p.con", "old");
  Write(at.folder, L".p.con.new", "new");
  {
    HeldOpen scanner(at / "p.con");
    ASSERT_TRUE(scanner.held());
    scanner.CloseAfter(std::chrono::milliseconds(200));
    ASSERT_EQ(at.folder.Replace(L".p.con.new", L"p.con", false), 0);
  }
  EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{"p.con", ToBytes("new")}}));
  {
    HeldOpen scanner(at / "p.con");
    scanner.CloseAfter(std::chrono::milliseconds(200));
    ASSERT_EQ(at.folder.Remove(L"p.con"), 0);
  }
  EXPECT_TRUE(Entries(at.dir.path()).empty());
}

// A file held open for good fails the removal (after the wait) with the
// busy kind, and stays as it was.
TEST_P(FolderCalls, FileHeldOpenForGoodIsReportedBusy) {
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  Write(at.folder, L".p.con.old", "old");
  HeldOpen scanner(at / ".p.con.old");
  ASSERT_TRUE(scanner.held());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(at.folder.Remove(L".p.con.old"), EBUSY);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // it waited
  scanner.Close();
  EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{".p.con.old", ToBytes("old")}}));
}

// A read-only output is never replaced: neither its attributes taken (the
// writer's first look at it) nor a rename over it.
TEST_P(FolderCalls, ReadOnlyTargetIsRefused) {
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  Write(at.folder, L"p.con", "old");
  MarkReadOnly(at / "p.con", true);
  std::FILE* file = at.folder.CreateNew(L".p.con.new");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(at.folder.TakeAttributes(file, L"p.con"), EACCES);
  std::fclose(file);
  EXPECT_EQ(at.folder.Replace(L".p.con.new", L"p.con", false), EACCES);
  EXPECT_EQ(at.folder.Replace(L".p.con.new", L"p.con", true), EACCES);
  EXPECT_EQ(testing::ReadFile(at / "p.con"), ToBytes("old"));
  EXPECT_NE(Attributes(at / "p.con") & FILE_ATTRIBUTE_READONLY, 0u);
  MarkReadOnly(at / "p.con", false);
}

// A hidden read-only leftover is removed all the same (the clean-up once
// could not, and it stayed for good).
TEST_P(FolderCalls, RemoveTakesHiddenReadOnlyFile) {
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  Write(at.folder, L".p.con.ctc-1-0a0b0c0d-0.old", "old");
  const fs::path old = at / ".p.con.ctc-1-0a0b0c0d-0.old";
  ASSERT_TRUE(SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(at.folder.Remove(old.filename().native()), 0);
  EXPECT_TRUE(Entries(at.dir.path()).empty());
}

// An unpacked hard link is a second name of its target's file
// (CreateHardLinkW) where the volume takes one, and a copy where it takes
// none; a read-only file at the link's name is kept either way, the link
// skipped with a warning as any member over a read-only file (a second
// name takes no attributes, so it asks).
TEST_P(FolderCalls, UnpackedHardLinkIsOneFileWhereTheVolumeLinksElseACopy) {
  const testing::FolderFeaturesFor features(GetParam().features);
  TempDir dir;
  testing::WriteFile(dir / "knit.001",
                     testing::Gzip(testing::TarBuilder().Add("d/a.bin", "A").AddLink("l.bin", "d/a.bin").Build()));
  fs::create_directory(dir / "out");
  testing::WriteFile(dir / "out" / "l.bin", ToBytes("kept"));
  MarkReadOnly(dir / "out" / "l.bin", true);
  const Report refused = UnpackPackage(dir / "knit.001", dir / "out");
  ASSERT_TRUE(refused.ok());
  ASSERT_EQ(refused.warnings.size(), 1u);
  EXPECT_EQ(refused.warnings[0].kind, WarningKind::MemberNotWritten);
  EXPECT_EQ(refused.warnings[0].member, "l.bin");
  EXPECT_EQ(refused.warnings[0].osError, EACCES);
  EXPECT_EQ(testing::ReadFile(dir / "out" / "l.bin"), ToBytes("kept"));
  EXPECT_EQ(Entries(dir / "out").size(), 3u);  // d, l.bin, KnitCA1.tar: no run's file left
  MarkReadOnly(dir / "out" / "l.bin", false);
  ASSERT_TRUE(UnpackPackage(dir / "knit.001", dir / "out").ok());
  EXPECT_EQ(testing::ReadFile(dir / "out" / "l.bin"), ToBytes("A"));
  EXPECT_EQ(fs::equivalent(dir / "out" / "d" / "a.bin", dir / "out" / "l.bin"), GetParam().features.hardLinks);
  EXPECT_EQ(Entries(dir / "out").size(), 3u);  // d, l.bin, KnitCA1.tar: no run's file left
}

// The read-only mark belongs to the file, not to one of its names: removing
// a second name leaves the output read-only.
TEST(WindowsFolder, RemovingASecondNameKeepsTheOutputReadOnly) {
  OpenFolder at;
  Write(at.folder, L"p.con", "old");
  ASSERT_EQ(at.folder.KeepAs(L"p.con", L".p.con.kept"), 0);
  MarkReadOnly(at / "p.con", true);
  EXPECT_EQ(at.folder.Remove(L".p.con.kept"), 0);
  EXPECT_EQ(Entries(at.dir.path()), (std::map<std::string, Bytes>{{"p.con", ToBytes("old")}}));
  EXPECT_NE(Attributes(at / "p.con") & FILE_ATTRIBUTE_READONLY, 0u);
  MarkReadOnly(at / "p.con", false);
}

// A live run's lock file is shared with nobody, so a later run sees it
// live; once its handle is gone (the run killed, the stick mounted again)
// it is dead and can be taken with its list. Without locks it is held and
// read all the same, and the caller is told so (ENOLCK).
TEST_P(FolderCalls, LockFileIsLiveWhileHeldAndDeadAfter) {
  const bool locks = GetParam().features.locks;
  const testing::FolderFeaturesFor features(GetParam().features);
  OpenFolder at;
  const Name name = L".ctc-12-0a0b0c0d.lock";
  {
    RunLock live;
    ASSERT_EQ(at.folder.HoldLock(name, live), 0);
    ASSERT_EQ(live.Append("list\n"), 0);
    ASSERT_EQ(live.Sync(), 0);
    RunLock other;
    std::string content;
    EXPECT_EQ(at.folder.TakeDeadLock(name, other, content), locks ? EBUSY : ENOLCK);
    EXPECT_EQ(content, locks ? "" : "list\n");
  }  // killed: the handle goes, the file stays
  EXPECT_NE(Attributes(at.dir.path() / name) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Marked read-only meanwhile (a copy from elsewhere): still taken and removed.
  MarkReadOnly(at.dir.path() / name, true);
  RunLock dead;
  std::string content;
  EXPECT_EQ(at.folder.TakeDeadLock(name, dead, content), locks ? 0 : ENOLCK);
  EXPECT_EQ(content, "list\n");
  at.folder.DropLock(name, dead);
  EXPECT_TRUE(Entries(at.dir.path()).empty());
}

// A path of 300 characters: below it a folder's every call works, whether
// or not Windows allows long paths to programs that declare them.
fs::path LongFolder(const fs::path& base) {
  fs::path path = base;
  while (path.native().size() < 300) path /= std::wstring(40, L'f');
  path = fs::path(path.native().substr(0, 300));
  if (path.native().back() == L'\\') path = fs::path(path.native().substr(0, 299) + L"g");
  return path;
}

std::wstring Extended(const fs::path& path) { return L"\\\\?\\" + fs::absolute(path).native(); }

// Removes the empty folders from `path` up to `base`, which plain paths
// cannot reach.
void RemoveFolders(fs::path path, const fs::path& base) {
  for (; path != base && path.native().size() > base.native().size(); path = path.parent_path())
    RemoveDirectoryW(Extended(path).c_str());
}

void MakeFolders(const fs::path& path) {
  // Each folder made in its \\?\ form: CreateDirectoryW takes no longer plain path.
  const fs::path parent = path.parent_path();
  if (Attributes(parent) == INVALID_FILE_ATTRIBUTES) MakeFolders(parent);
  ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << GetLastError();
}

TEST_P(FolderCalls, PathOf300CharactersWorks) {
  const testing::FolderFeaturesFor features(GetParam().features);
  TempDir dir;
  const fs::path deep = LongFolder(dir.path());
  ASSERT_EQ(deep.native().size(), 300u);
  MakeFolders(deep);
  OutputFolder folder;
  ASSERT_EQ(OutputFolder::Open(deep, folder), 0);
  Write(folder, L"p.con", "old");
  Write(folder, L".p.con.new", "new");
  if (GetParam().features.hardLinks) {
    EXPECT_EQ(folder.KeepAs(L"p.con", L".p.con.kept"), 0);
  }
  ASSERT_EQ(folder.Replace(L".p.con.new", L"p.con", false), 0);
  if (GetParam().features.hardLinks) {
    EXPECT_EQ(folder.Remove(L".p.con.kept"), 0);
  }
  EXPECT_EQ(folder.KindOf(L"p.con"), EntryKind::File);
  RunLock lock;
  ASSERT_EQ(folder.HoldLock(L".ctc-1-0a0b0c0d.lock", lock), 0);
  folder.DropLock(L".ctc-1-0a0b0c0d.lock", lock);
  bool created = false;
  OutputFolder child;
  ASSERT_EQ(folder.OpenChild(L"sub", child, created), 0);
  EXPECT_TRUE(created);
  child = OutputFolder();
  EXPECT_EQ(folder.RemoveFolder(L"sub"), 0);
  std::vector<Name> names = folder.Names();
  EXPECT_EQ(names, std::vector<Name>{L"p.con"});
  EXPECT_EQ(testing::ReadFile(Extended(deep / "p.con")), ToBytes("new"));
  EXPECT_EQ(folder.Remove(L"p.con"), 0);
  folder = OutputFolder();
  RemoveFolders(deep, dir.path());
}

// Conversions: what the folder holds afterwards.

// Two members that pass through unchanged, so every output's bytes are known.
Bytes Package(std::string_view settings) {
  return testing::BuildPackage({{"a.SET", ToBytes(settings)}, {"a.ppp", ToBytes(std::string(settings) + " ppp")}});
}

std::map<std::string, Bytes> Converted(std::string_view settings) {
  return {{"p.set", ToBytes(settings)}, {"p.ppp", ToBytes(std::string(settings) + " ppp")}};
}

struct Conversion {
  TempDir dir;
  fs::path package = dir / "p.001";
  fs::path outputs = dir / "out";
  Conversion() { fs::create_directory(outputs); }
  Report Run(std::string_view settings) {
    testing::WriteFile(package, Package(settings));
    return ConvertPackage(package, outputs, ConvertOptions{});
  }
};

class Conversions : public ::testing::TestWithParam<FeatureCase> {};

INSTANTIATE_TEST_SUITE_P(Volumes, Conversions, ::testing::ValuesIn(kFeatureCases), CaseName);

// Converted, converted again over the first outputs, unpacked twice: the
// same bytes as with every call there, and nothing else in the folder.
TEST_P(Conversions, ReplaceAndUnpackLeaveOnlyTheOutputs) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  ASSERT_TRUE(run.Run("first").ok());
  ASSERT_TRUE(run.Run("second").ok());
  EXPECT_EQ(Entries(run.outputs), Converted("second"));
  const fs::path unpacked = run.dir / "unpacked";
  fs::create_directory(unpacked);
  for (int round = 0; round < 2; ++round) {
    const Report report = UnpackPackage(run.package, unpacked);
    ASSERT_TRUE(report.ok()) << round;
  }
  std::map<std::string, Bytes> members = Entries(unpacked);
  EXPECT_EQ(members.erase("KnitCA1.tar"), 1u);  // the tar image, beside its members
  EXPECT_EQ(members, (std::map<std::string, Bytes>{{"a.SET", ToBytes("second")}, {"a.ppp", ToBytes("second ppp")}}));
}

// A read-only output is not replaced: the conversion fails as a permission
// failure naming it, every output keeps its bytes (and the mark), and no
// temporary, second name or lock file is left.
TEST_P(Conversions, ReadOnlyOutputIsNotReplacedAndNothingIsLeft) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  ASSERT_TRUE(run.Run("first").ok());
  MarkReadOnly(run.outputs / "p.ppp", true);
  const Report report = run.Run("second");
  ASSERT_EQ(report.code, ResultCode::Failed);
  ASSERT_FALSE(report.errors.empty());
  EXPECT_EQ(report.errors[0].kind, ErrorKind::OutputFailed);
  EXPECT_EQ(report.errors[0].osError, EACCES);
  EXPECT_EQ(report.errors[0].file, PathToUtf8(run.outputs / "p.ppp"));
  EXPECT_EQ(Entries(run.outputs), Converted("first"));
  EXPECT_NE(Attributes(run.outputs / "p.ppp") & FILE_ATTRIBUTE_READONLY, 0u);
  MarkReadOnly(run.outputs / "p.ppp", false);
}

// An earlier output of the set that the new package does not make, marked
// read-only, is not removed either: the conversion fails naming it, and the
// earlier set stays whole.
TEST_P(Conversions, ReadOnlyEarlierOutputIsNotRemovedAndTheSetStays) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  ASSERT_TRUE(run.Run("first").ok());
  MarkReadOnly(run.outputs / "p.ppp", true);
  testing::WriteFile(run.package, testing::BuildPackage({{"a.SET", ToBytes("second")}}));
  const Report report = ConvertPackage(run.package, run.outputs, ConvertOptions{});
  ASSERT_EQ(report.code, ResultCode::Failed);
  ASSERT_FALSE(report.errors.empty());
  EXPECT_EQ(report.errors[0].osError, EACCES);
  EXPECT_EQ(report.errors[0].file, PathToUtf8(run.outputs / "p.ppp"));
  EXPECT_TRUE(report.removed.empty());
  EXPECT_EQ(Entries(run.outputs), Converted("first"));
  MarkReadOnly(run.outputs / "p.ppp", false);
}

// An output held open for good fails the conversion (after a wait) with the
// busy kind; tried again and again in one process (the window) each try
// leaves nothing, and once it is let go the next try writes the set and
// still leaves nothing.
TEST_P(Conversions, OutputHeldOpenFailsEachTryLeavingNothing) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  ASSERT_TRUE(run.Run("first").ok());
  {
    HeldOpen knittingSoftware(run.outputs / "p.set");
    ASSERT_TRUE(knittingSoftware.held());
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Report report = run.Run("second");
      ASSERT_EQ(report.code, ResultCode::Failed) << attempt;
      EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputFailed);
      // Busy, though a rename over a file in use is refused as access
      // denied: never the permission failure a read-only output is.
      EXPECT_EQ(report.errors.at(0).osError, EBUSY);
      EXPECT_EQ(report.errors.at(0).file, PathToUtf8(run.outputs / "p.set"));
      EXPECT_EQ(Entries(run.outputs), Converted("first")) << attempt;
    }
  }
  ASSERT_TRUE(run.Run("third").ok());
  EXPECT_EQ(Entries(run.outputs), Converted("third"));
}

// Regression: a package another program holds without sharing reading
// failed as EACCES, the C runtime's word for a sharing violation; it is
// EBUSY, and a package that is gone stays ENOENT.
TEST(WindowsReader, PackageHeldWithoutSharingIsBusy) {
  Conversion run;
  testing::WriteFile(run.package, Package("held"));
  {
    const HANDLE held = CreateFileW(run.package.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Report report = ConvertPackage(run.package, run.outputs, ConvertOptions{});
    CloseHandle(held);
    ASSERT_EQ(report.code, ResultCode::CannotOpen);
    EXPECT_EQ(report.errors.at(0).kind, ErrorKind::CannotOpenPackage);
    EXPECT_EQ(report.errors.at(0).osError, EBUSY);
  }
  const Report gone = ConvertPackage(run.dir / "gone.001", run.outputs, ConvertOptions{});
  EXPECT_EQ(gone.errors.at(0).osError, ENOENT);
  EXPECT_TRUE(ConvertPackage(run.package, run.outputs, ConvertOptions{}).ok()) << "let go, it converts";
}

// An output held for a moment (a virus scanner looking at it) is waited
// for, and the conversion succeeds.
TEST_P(Conversions, OutputHeldOpenForAMomentIsWaitedFor) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  ASSERT_TRUE(run.Run("first").ok());
  HeldOpen scanner(run.outputs / "p.set");
  ASSERT_TRUE(scanner.held());
  scanner.CloseAfter(std::chrono::milliseconds(200));
  ASSERT_TRUE(run.Run("second").ok());
  EXPECT_EQ(Entries(run.outputs), Converted("second"));
}

// Converting into a folder whose path is 300 characters long writes the
// same bytes as into a short one, twice over, and leaves nothing else.
TEST_P(Conversions, IntoAFolderOf300Characters) {
  const testing::FolderFeaturesFor features(GetParam().features);
  Conversion run;
  const fs::path deep = LongFolder(run.dir.path());
  MakeFolders(deep);
  testing::WriteFile(run.package, Package("first"));
  ASSERT_TRUE(ConvertPackage(run.package, deep, ConvertOptions{}).ok());
  testing::WriteFile(run.package, Package("second"));
  const Report report = ConvertPackage(run.package, deep, ConvertOptions{});
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].file);
  OutputFolder folder;
  ASSERT_EQ(OutputFolder::Open(deep, folder), 0);
  std::vector<Name> names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Name>{L"p.ppp", L"p.set"}));
  for (const auto& [name, bytes] : Converted("second")) EXPECT_EQ(testing::ReadFile(Extended(deep / name)), bytes);
  ASSERT_EQ(folder.Remove(L"p.ppp"), 0);
  ASSERT_EQ(folder.Remove(L"p.set"), 0);
  folder = OutputFolder();
  RemoveFolders(deep, run.dir.path());
}

}  // namespace
}  // namespace changetocon
