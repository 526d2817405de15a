// What a conversion is about to do, told before it runs: the plan must be
// what the conversion then does, and looking must change nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "Changetocon/api/OutputPreview.h"
#include "tests/support/PackageBuilder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Each row takes 128 zero bytes, so RowTable(2) is 256 bytes, and the first test expects a row
// count of 2 back from it.
Bytes RowTable(std::size_t rows) { return Bytes(rows * 128, 0); }

// A package that makes ".con", ".yar" and ".set".
Bytes ThreeOutputPackage() {
  // The members are called "z" while the packages holding them are called "abc", so an output
  // named "abc.con" can only have taken its stem from the package file. Several tests index the
  // plan by position: .con at 0, .yar at 1.
  return testing::BuildPackage({{"z.CNT", RowTable(2)}, {"z.YAR", Bytes(4, 0)}, {"z.SET", ToBytes("s")}});
}

// Keyed by bare file name, so the plan's order is lost and a name planned twice would appear once,
// with its last action. Where order or count matters, the tests check preview.outputs itself.
std::map<std::string, OutputAction> ActionsByName(const OutputPreview& preview) {
  std::map<std::string, OutputAction> actions;
  for (const PlannedOutput& output : preview.outputs) actions[output.file.filename().string()] = output.action;
  return actions;
}

// Every entry of a folder with its size and time: what looking must not change.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder) {
  // Directory iteration has no fixed order; the sorted map makes two snapshots comparable with ==.
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // A folder gets size 0 because file_size is only dependable for regular files. The write time
    // is there to show a file rewritten with the same number of bytes.
    entries[entry.path().filename().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                                 entry.last_write_time()};
  }
  return entries;
}

TEST(PreviewOutputs, TellsWhatTheConversionThenDoes) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  testing::WriteFile(dir / "abc.set", ToBytes("old settings"));  // replaced
  testing::WriteFile(dir / "abc.dst", ToBytes("old controls"));  // of the set, not made: removed
  testing::WriteFile(dir / "other.dst", ToBytes("not of the set"));
  // Taken after the last setup write and before the first look, so any difference found below
  // comes from PreviewOutputs.
  const auto before = Snapshot(dir.path());

  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  EXPECT_EQ(Snapshot(dir.path()), before) << "looking wrote nothing";
  // With no output folder given, the plan falls on the package's own folder.
  EXPECT_EQ(preview.folder, dir.path());
  EXPECT_EQ(preview.folderState, FolderState::Ready);
  EXPECT_FALSE(preview.Blocked());
  // The whole map is compared, so this also proves that "other.dst", whose stem differs from the
  // package's, is left out of the plan.
  EXPECT_EQ(ActionsByName(preview), (std::map<std::string, OutputAction>{{"abc.con", OutputAction::WriteNew},
                                                                          {"abc.yar", OutputAction::WriteNew},
                                                                          {"abc.set", OutputAction::Replace},
                                                                          {"abc.dst", OutputAction::Remove}}));
  // The writer's order, the removed files after the written ones.
  ASSERT_EQ(preview.outputs.size(), 4u);
  EXPECT_EQ(preview.outputs.front().file, dir / "abc.con");
  EXPECT_EQ(preview.outputs.back().file, dir / "abc.dst");
  // The facts come with it, from the same reading.
  ASSERT_TRUE(preview.listing.ok());
  EXPECT_EQ(preview.listing.packages.front().counters.rows, 2u);

  // The conversion runs in the very folder that was previewed, which is still as it was, so plan
  // and report describe the same starting state.
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<fs::path> planned;
  std::vector<fs::path> plannedRemoved;
  // Splits the plan in two while keeping its order. The report's lists are compared as vectors, so
  // a plan with the right files in a different order fails too.
  for (const PlannedOutput& output : preview.outputs)
    (output.action == OutputAction::Remove ? plannedRemoved : planned).push_back(output.file);
  EXPECT_EQ(planned, report.written);
  EXPECT_EQ(plannedRemoved, report.removed);
}

TEST(PreviewOutputs, GivesTheReplacedFilesSizeAndTime) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  testing::WriteFile(dir / "abc.con", Bytes(300, 1));
  // A whole number of seconds, since the preview's time is compared as seconds since 1970. The
  // file clock may count from another epoch, hence the from_sys conversion on the next line.
  const auto stamp = std::chrono::sys_seconds{std::chrono::seconds{1700000000}};
  fs::last_write_time(dir / "abc.con", std::chrono::file_clock::from_sys(stamp));

  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  // Stops the test here if the plan is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(preview.outputs.empty());
  const PlannedOutput& con = preview.outputs.front();
  EXPECT_EQ(con.action, OutputAction::Replace);
  EXPECT_EQ(con.size, 300u);
  EXPECT_EQ(con.modified, 1700000000);
  EXPECT_EQ(preview.outputs[1].size, 0u) << "a new file has no size yet";
  EXPECT_EQ(preview.outputs[1].modified, 0);
}

TEST(PreviewOutputs, FolderInTheWayBlocksAsTheConversionFails) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  // A folder bearing the name of an output: the .yar file cannot be put there.
  fs::create_directory(dir / "abc.yar");
  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  EXPECT_TRUE(preview.Blocked());
  // The blocked output stays in the plan, marked, and its neighbours keep their own state; one
  // blocked entry is enough for Blocked() to be true for the whole preview.
  ASSERT_EQ(preview.outputs.size(), 3u);
  EXPECT_EQ(preview.outputs[1].blocked, OutputBlock::FolderInTheWay);
  EXPECT_EQ(preview.outputs[0].blocked, OutputBlock::None);
  EXPECT_FALSE(ConvertPackage(dir / "abc.001", std::nullopt).ok());
}

TEST(PreviewOutputs, MissingOutputFolderIsToBeMadeAndIsNotMade) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  // A regular file, used further down as the requested output folder.
  testing::WriteFile(dir / "file", ToBytes("x"));
  const OutputPreview missing = PreviewOutputs(dir / "abc.001", dir / "out");
  EXPECT_EQ(missing.folderState, FolderState::WillBeMade);
  EXPECT_EQ(missing.folder, dir / "out");
  // Checked after the preview: the folder is announced as one to be made, and the paths inside it
  // are planned, without creating it.
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(missing.outputs.size(), 3u);
  EXPECT_EQ(missing.outputs.front().file, dir / "out" / "abc.con");

  const OutputPreview file = PreviewOutputs(dir / "abc.001", dir / "file");
  EXPECT_EQ(file.folderState, FolderState::NotAFolder);
  EXPECT_TRUE(file.Blocked());
}

TEST(PreviewOutputs, UnreadablePackageHasNoOutputsAndSaysWhy) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ToBytes("not a gzip member"));
  // With a readable package this file could be planned as a replacement, so the empty plan below
  // is not merely due to an empty folder.
  testing::WriteFile(dir / "abc.con", ToBytes("old"));
  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  EXPECT_FALSE(preview.listing.ok());
  EXPECT_TRUE(preview.outputs.empty()) << "a failed conversion replaces nothing";
}

TEST(PreviewOutputs, SecondPackageBesideAddsItsOutputs) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  testing::WriteFile(dir / "ppp", testing::BuildPackage({{"p.SET", ToBytes("p")}}));
  testing::WriteFile(dir / "ppp.set", ToBytes("old"));
  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  // Three outputs from "abc.001" plus one from "ppp", which is named after its own package and
  // comes last.
  ASSERT_EQ(preview.outputs.size(), 4u);
  EXPECT_EQ(preview.outputs.back().file, dir / "ppp.set");
  EXPECT_EQ(preview.outputs.back().action, OutputAction::Replace);
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.written.size(), 4u);
}

// A second look follows the folder as it is now, without the package:
// a file made since is replaced, one gone is written new, an old output of
// the set that appeared is removed.
TEST(ResurveyOutputs, LooksAgainWithoutReadingThePackage) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  testing::WriteFile(dir / "abc.con", ToBytes("old"));
  const OutputPreview first = PreviewOutputs(dir / "abc.001", std::nullopt);
  // At this point .con is to be replaced and .yar and .set are new; each change below makes one of
  // the plan's answers out of date or adds an entry.
  ASSERT_EQ(first.outputs.size(), 3u);

  fs::remove(dir / "abc.con");
  testing::WriteFile(dir / "abc.yar", Bytes(9, 0));
  testing::WriteFile(dir / "abc.dst", ToBytes("old"));
  // The package is spoiled on purpose: reading it again would fail, so a listing that is still ok
  // after the second look must come from the first.
  testing::WriteFile(dir / "abc.001", ToBytes("no longer a package"));
  const OutputPreview again = ResurveyOutputs(first);
  EXPECT_EQ(ActionsByName(again), (std::map<std::string, OutputAction>{{"abc.con", OutputAction::WriteNew},
                                                                        {"abc.yar", OutputAction::Replace},
                                                                        {"abc.set", OutputAction::WriteNew},
                                                                        {"abc.dst", OutputAction::Remove}}));
  // Sizes are refreshed as well: .yar was new in the first look and now shows the 9 bytes written
  // since.
  EXPECT_EQ(again.outputs[1].size, 9u);
  EXPECT_TRUE(again.listing.ok()) << "the facts are the earlier reading's";
}

TEST(ResurveyOutputs, PackageThatFailedStillWritesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ToBytes("not a gzip member"));
  testing::WriteFile(dir / "abc.con", ToBytes("old"));
  // The existing "abc.con" must not be picked up from the folder: a plan from a failed reading
  // stays empty when surveyed again.
  EXPECT_TRUE(ResurveyOutputs(PreviewOutputs(dir / "abc.001", std::nullopt)).outputs.empty());
}

TEST(PreviewExistingOutputs, ListsTheSetsFilesWithoutReadingThePackage) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ToBytes("never read"));
  testing::WriteFile(dir / "abc.con", Bytes(5, 0));
  testing::WriteFile(dir / "abc.spd", Bytes(7, 0));
  // Shares only the beginning of the stem; "abcd" is not "abc", so two files are expected and not
  // three.
  testing::WriteFile(dir / "abcd.con", Bytes(1, 0));
  const OutputPreview preview = PreviewExistingOutputs(dir / "abc.001", std::nullopt);
  ASSERT_EQ(preview.outputs.size(), 2u);
  EXPECT_EQ(preview.outputs[0].file, dir / "abc.con");
  EXPECT_EQ(preview.outputs[0].size, 5u);
  EXPECT_EQ(preview.outputs[1].file, dir / "abc.spd");
  // Without the package's contents it cannot be known which files the conversion would make again,
  // so replacing and removing share one action.
  for (const PlannedOutput& output : preview.outputs) EXPECT_EQ(output.action, OutputAction::ReplaceOrRemove);
  EXPECT_TRUE(preview.listing.packages.empty());
}

#ifdef _WIN32
TEST(PreviewOutputs, ReadOnlyAndHeldOutputsAreToldBeforeTheConversionFails) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", ThreeOutputPackage());
  testing::WriteFile(dir / "abc.con", ToBytes("kept"));
  testing::WriteFile(dir / "abc.dst", ToBytes("held"));
  const fs::path readOnly = dir / "abc.con";
  // The flag is added to the attributes already there, so the file's others are kept.
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), GetFileAttributesW(readOnly.c_str()) | FILE_ATTRIBUTE_READONLY));
  const fs::path heldPath = dir / "abc.dst";
  // Sharing only reads means that, while this handle is open, Windows refuses others who want to
  // write or delete the file. "abc.dst" is not made by this package, so this covers a held file
  // that is due for removal.
  HANDLE held = CreateFileW(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const OutputPreview preview = PreviewOutputs(dir / "abc.001", std::nullopt);
  std::map<std::string, OutputBlock> blocks;
  for (const PlannedOutput& output : preview.outputs) blocks[output.file.filename().string()] = output.blocked;
  EXPECT_EQ(blocks["abc.con"], OutputBlock::ReadOnly);
  EXPECT_EQ(blocks["abc.dst"], OutputBlock::InUse);
  EXPECT_EQ(blocks["abc.set"], OutputBlock::None);
  EXPECT_TRUE(preview.Blocked());
  // Must come before the conversion; otherwise its failure could be due to the held file as well
  // as to the read-only one.
  CloseHandle(held);
  // Held no longer, the read-only file alone still stops the set.
  EXPECT_FALSE(ConvertPackage(dir / "abc.001", std::nullopt).ok());
  // Windows refuses a plain delete of a read-only file, so the flag is cleared to leave the folder
  // removable.
  SetFileAttributesW(readOnly.c_str(), GetFileAttributesW(readOnly.c_str()) & ~FILE_ATTRIBUTE_READONLY);
}
#endif

}  // namespace
}  // namespace changetocon
