// Packages in memory and outputs in buffers: the same files as a package
// on disk gives, named after the name the package goes by, and nothing
// written where nothing is asked for.
#include <gtest/gtest.h>

#include <map>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Two members share the name z.SET, so a conversion has a duplicate to warn about. The tests count
// on this mix: four members listed, three files converted or unpacked from them.
Bytes Package() {
  return testing::BuildPackage({{"z.CNT", Bytes(2 * 128, 0)},
                                {"z.SET", ToBytes("settings")},
                                {"z.ppp", ToBytes("ppp member")},
                                {"z.SET", ToBytes("second")}});
}

// Looks at one level only and reads each entry as a file, so the folder must hold no subfolders.
// The map drops the iteration order, which the file system does not fix.
std::map<std::string, Bytes> FilesIn(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[PathToUtf8(entry.path().filename())] = testing::ReadFile(entry.path());
  }
  return files;
}

// Keyed by name, so the order of the buffers is lost and a repeated name would keep only its last
// bytes. Tests that care about order or count look at report.buffers itself.
std::map<std::string, Bytes> BuffersOf(const Report& report) {
  std::map<std::string, Bytes> buffers;
  for (const OutputBuffer& buffer : report.buffers) buffers[buffer.name] = buffer.bytes;
  return buffers;
}

// Runs in a fresh current folder, and goes back to the old one.
class InFreshFolder : public ::testing::Test {
 protected:
  void SetUp() override { fs::current_path(dir_.path()); }
  // Leaves the folder before dir_ is destroyed, since Windows does not delete a process's current
  // folder. old_ is read when the fixture is constructed, before SetUp changes the folder.
  void TearDown() override { fs::current_path(old_); }
  fs::path old_ = fs::current_path();
  TempDir dir_;
};

TEST_F(InFreshFolder, BuffersHoldTheFilesOfTheSameConversionOnDisk) {
  const Bytes bytes = Package();
  testing::WriteFile(dir_ / "abc.001", bytes);
  fs::create_directory(dir_ / "disk");
  // The reference for both buffer runs. The file and the package in memory go by the same name,
  // abc.001, so the output names can match too.
  const Report disk = ConvertPackage(dir_ / "abc.001", dir_ / "disk");
  ASSERT_TRUE(disk.ok());

  const Report fromFile = ConvertPackageToBuffers(dir_ / "abc.001");
  const Report fromMemory = ConvertPackageToBuffers(PackageInMemory{.bytes = bytes, .name = "abc.001"});
  for (const Report* report : {&fromFile, &fromMemory}) {
    ASSERT_TRUE(report->ok());
    EXPECT_EQ(BuffersOf(*report), FilesIn(dir_ / "disk"));
    EXPECT_TRUE(report->written.empty());
    // Warnings and members come as from the file.
    ASSERT_EQ(report->warnings.size(), disk.warnings.size());
    EXPECT_EQ(report->warnings.front().kind, WarningKind::DuplicateMember);
    EXPECT_EQ(report->packages.front().members.size(), 4u);
  }
  // In output order: ".con", ".set", ".ppp".
  ASSERT_EQ(fromMemory.buffers.size(), 3u);
  EXPECT_EQ(fromMemory.buffers[0].name, "abc.con");
  EXPECT_EQ(fromMemory.buffers[1].name, "abc.set");
  // The current folder is also the package's own, so a stray output of either buffer run would
  // show up here.
  EXPECT_EQ(testing::NamesIn(dir_.path()), (std::vector<std::string>{"abc.001", "disk"}));
}

TEST_F(InFreshFolder, MemoryPackageWithoutAFolderWritesIntoTheCurrentOne) {
  const Bytes bytes = Package();
  const Report report = ConvertPackage(PackageInMemory{.bytes = bytes, .name = "knit.001"}, std::nullopt);
  ASSERT_TRUE(report.ok());
  // The stem comes from the package's name, knit.001, not from the members, which are all called
  // z. The names are expected in alphabetical order, not in output order.
  EXPECT_EQ(testing::NamesIn(dir_.path()), (std::vector<std::string>{"knit.con", "knit.ppp", "knit.set"}));
  EXPECT_EQ(report.packages.front().package, fs::path("knit.001"));
}

// Regression: "ppp" beside the current folder is a file of a folder; a
// package in memory has none, and converts alone.
TEST_F(InFreshFolder, NoSecondPackageFollowsAPackageInMemory) {
  // A whole package that would convert if it were picked up, and the output folder is the one it
  // lies in, so a ppp.con would show that it was.
  testing::WriteFile(dir_ / "ppp", Package());
  const Bytes bytes = Package();
  const Report report = ConvertPackage(PackageInMemory{.bytes = bytes, .name = "a.001"}, dir_.path());
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.packages.size(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "ppp.con"));
}

TEST_F(InFreshFolder, FailedMemoryPackageMakesNoBuffersAndNamesItsName) {
  Bytes bytes = Package();
  bytes.resize(bytes.size() / 2);
  const Report report = ConvertPackageToBuffers(PackageInMemory{.bytes = bytes, .name = "dir/cut.001"});
  EXPECT_EQ(report.code, ResultCode::Failed);
  EXPECT_TRUE(report.buffers.empty());
  ASSERT_FALSE(report.errors.empty());
  // The error carries the last part of the name only: "dir/cut.001" is reported as "cut.001".
  EXPECT_EQ(report.errors.front().file, "cut.001");
}

TEST_F(InFreshFolder, UnpackAndListTakeAPackageInMemory) {
  const Bytes bytes = Package();
  fs::create_directory(dir_ / "out");
  const Report unpacked = UnpackPackage(PackageInMemory{.bytes = bytes}, dir_ / "out");
  ASSERT_TRUE(unpacked.ok());
  // Four members leave three files, as both z.SET go to one path, and the tar copy KnitCA1.tar
  // comes on top. The listing below still counts both z.SET.
  EXPECT_EQ(testing::NamesIn(dir_ / "out"), (std::vector<std::string>{"KnitCA1.tar", "z.CNT", "z.SET", "z.ppp"}));
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "z.SET"), ToBytes("second"));  // the later member of the name
  const Report listed = ListPackage(PackageInMemory{.bytes = bytes});
  ASSERT_TRUE(listed.ok());
  // The name a package in memory goes by when the caller gives none.
  EXPECT_EQ(listed.packages.front().package, fs::path("memory.001"));
  EXPECT_EQ(listed.packages.front().members.size(), 4u);
}

// Every file under `folder`, by its path from there with '/'.
std::map<std::string, Bytes> TreeOf(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // The generic form has '/' on Windows too, so a key such as "sub/a.SET" equals the buffer's
      // name. Folders are passed over, as no buffer stands for one.
      files[PathToUtf8(entry.path().lexically_relative(folder).generic_u8string())] = testing::ReadFile(entry.path());
    }
  }
  return files;
}

// Keeps order and repeats, so comparing two results also compares the sequence of the warnings.
std::vector<WarningKind> KindsOf(const Report& report) {
  std::vector<WarningKind> kinds;
  for (const Warning& warning : report.warnings) kinds.push_back(warning.kind);
  return kinds;
}

// The buffers are the files an unpack into a folder writes, refusals and
// replacements alike, the tar copy last.
TEST_F(InFreshFolder, UnpackIntoBuffersGivesTheFilesOfAnUnpackIntoAFolder) {
  const Bytes bytes = testing::BuildPackage({{"sub/a.SET", ToBytes("first")},
                                             {"../escape.txt", ToBytes("never")},
                                             {"sub/a.SET", ToBytes("second")},
                                             {"con.txt", ToBytes("device")},
                                             {"KnitCA1.tar", ToBytes("the copy's name")},
                                             {"./top.ppp", ToBytes("top")}});
  testing::WriteFile(dir_ / "abc.001", bytes);
  fs::create_directory(dir_ / "out");
  const Report folder = UnpackPackage(dir_ / "abc.001", dir_ / "out");
  ASSERT_TRUE(folder.ok());
  // In turn: "../escape.txt" leads out of the folder, the second sub/a.SET replaces the first,
  // con.txt is a Windows device name, and the tar copy replaces the member called KnitCA1.tar.
  // None of them fails the unpack. What stays is sub/a.SET, top.ppp and the tar copy.
  ASSERT_EQ(KindsOf(folder), (std::vector<WarningKind>{WarningKind::UnsafeMemberName, WarningKind::MemberReplaced,
                                                      WarningKind::MemberNameRefused, WarningKind::MemberReplaced}));
  for (const Report& buffers : {UnpackPackageToBuffers(dir_ / "abc.001"),
                                UnpackPackageToBuffers(PackageInMemory{.bytes = bytes, .name = "abc.001"})}) {
    ASSERT_TRUE(buffers.ok());
    EXPECT_EQ(BuffersOf(buffers), TreeOf(dir_ / "out"));
    EXPECT_EQ(KindsOf(buffers), KindsOf(folder));
    ASSERT_FALSE(buffers.buffers.empty());
    EXPECT_EQ(buffers.buffers.back().name, "KnitCA1.tar");
  }
  EXPECT_EQ(testing::NamesIn(dir_.path()), (std::vector<std::string>{"abc.001", "out"}));
}

TEST_F(InFreshFolder, UnpackIntoBuffersOfADamagedPackageMakesNone) {
  Bytes bytes = Package();
  // Only the last three bytes are gone, yet no buffer comes back, not even for members that lie
  // before the cut.
  bytes.resize(bytes.size() - 3);
  const Report report = UnpackPackageToBuffers(PackageInMemory{.bytes = bytes});
  EXPECT_EQ(report.code, ResultCode::Failed);
  EXPECT_TRUE(report.buffers.empty());
}

}  // namespace
}  // namespace changetocon
