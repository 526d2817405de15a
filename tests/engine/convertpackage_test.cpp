// The conversion pipeline end to end over files: naming, order, the second
// package "ppp", warnings, and that a failure writes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/FolderAbilities.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

// A conversion of the members every package has, without the optional tables.
constexpr ConvertOptions kNoTables{.convertStitchTable = false, .convertSpeedTable = false};

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

Bytes RowTable(std::size_t rows) { return Bytes(rows * 128, 0); }

// Keeps the order and any repeats of the paths it gets. Comparing its result with a list therefore
// checks the order in which Report::written names the outputs, which a sorted folder listing could
// not show.
std::vector<std::string> FileNames(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(path.filename().string());
  return names;
}

// The two KNIT members hold a few bytes of plain text, not real tables, so convert this package
// with kNoTables. A listing test further down has even a 100-byte speed member refused as too
// short.
Bytes PassThroughPackage() {
  return testing::BuildPackage({{"knit.SET", ToBytes("settings")},
                                {"knit.ppp", ToBytes("ppp member")},
                                {"KNIT_DUMU_PARA.p", ToBytes("stitch")},
                                {"KNIT_SPEED_PARA.p", ToBytes("speed")}});
}

// Outputs take their base name from the package file and their order from the kind of output. The
// members are all named "z" and stored as PRM, CNT, SET, YAR, ppp, yet abc.con comes first and
// abc.prm after abc.set. notes.txt matches no kind and yields no file.
TEST(ConvertPackage, WritesOutputsNamedAfterThePackageInTheirOrder) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001",
                     testing::BuildPackage({{"z.PRM", Bytes(8, 0)},
                                            {"z.CNT", RowTable(2)},
                                            {"z.SET", ToBytes("s")},
                                            {"z.YAR", Bytes(4, 0)},
                                            {"z.ppp", ToBytes("p")},
                                            {"notes.txt", ToBytes("ignored")}}));
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  // ".set" is written before ".prm".
  EXPECT_EQ(FileNames(report.written),
            (std::vector<std::string>{"abc.con", "abc.yar", "abc.set", "abc.prm", "abc.ppp"}));
  // The folder listing is in name order, unlike report.written, so abc.ppp stands before abc.prm.
  // Comparing the whole list also catches a temporary file left behind.
  EXPECT_EQ(dir.FileNames(),
            (std::vector<std::string>{"abc.001", "abc.con", "abc.ppp", "abc.prm", "abc.set", "abc.yar"}));
  EXPECT_EQ(testing::ReadFile(dir / "abc.set"), ToBytes("s"));
}

// With both flags off, the stitch and speed members are copied byte for byte to .stp and .spd.
// That is why members too small to be tables still succeed.
TEST(ConvertPackage, FlagsZeroWritesBothTablesAsStored) {
  TempDir dir;
  testing::WriteFile(dir / "k.001", PassThroughPackage());
  ASSERT_TRUE(ConvertPackage(dir / "k.001", std::nullopt, kNoTables).ok());
  EXPECT_EQ(testing::ReadFile(dir / "k.stp"), ToBytes("stitch"));
  EXPECT_EQ(testing::ReadFile(dir / "k.spd"), ToBytes("speed"));
  EXPECT_EQ(testing::ReadFile(dir / "k.ppp"), ToBytes("ppp member"));
  EXPECT_EQ(testing::ReadFile(dir / "k.set"), ToBytes("settings"));
}

// Two mistakes are caught here. Cutting the whole path at its last dot would turn "v1.2/nodot"
// into "v1". Replacing an extension on the finished base name "abc.part2" would drop ".part2" and
// write abc.set, so the new extension has to be appended.
TEST(ConvertPackage, BaseNameIsCutAtTheLastDotOfTheFileNameOnly) {
  TempDir dir;
  fs::create_directory(dir / "v1.2");
  const Bytes package = testing::BuildPackage({{"a.SET", ToBytes("s")}});
  testing::WriteFile(dir / "abc.part2.001", package);
  testing::WriteFile(dir / "v1.2" / "nodot", package);
  ASSERT_TRUE(ConvertPackage(dir / "abc.part2.001", std::nullopt, ConvertOptions{}).ok());
  EXPECT_TRUE(fs::exists(dir / "abc.part2.set"));
  ASSERT_TRUE(ConvertPackage(dir / "v1.2" / "nodot", std::nullopt, ConvertOptions{}).ok());
  EXPECT_TRUE(fs::exists(dir / "v1.2" / "nodot.set"));
  EXPECT_EQ(OutputBaseName("abc.part2.001"), "abc.part2");
  // A name without a dot is its own base name, which is how the second package "ppp" comes to
  // write ppp.set.
  EXPECT_EQ(OutputBaseName("ppp"), "ppp");
}

// An explicit output directory replaces the package's own folder as the destination, so the source
// folder must end with nothing but the package.
TEST(ConvertPackage, OutputDirectoryTakesTheOutputs) {
  TempDir dir;
  TempDir out;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("s")}}));
  ASSERT_TRUE(ConvertPackage(dir / "abc.001", out.path(), ConvertOptions{}).ok());
  EXPECT_EQ(out.FileNames(), (std::vector<std::string>{"abc.set"}));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

// The second package is a file named exactly "ppp" in the same folder, not a member with that
// extension. Its outputs use "ppp" as their base name and so don't collide with those of abc.001.
// Both packages share one report.
TEST(ConvertPackage, ConvertsTheSecondPackagePppBesideIt) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("first")}}));
  testing::WriteFile(dir / "ppp", testing::BuildPackage({{"b.SET", ToBytes("second")}}));
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.packages.size(), 2u);
  EXPECT_EQ(testing::ReadFile(dir / "abc.set"), ToBytes("first"));
  EXPECT_EQ(testing::ReadFile(dir / "ppp.set"), ToBytes("second"));
}

// The two packages convert independently, and one code sums them up. A failure of the chosen
// package decides the code; otherwise a failure of "ppp" does. Failed or CannotOpen therefore
// doesn't mean that nothing was written: with abc.001 missing and a good "ppp", the code is
// CannotOpen and ppp.set exists.
TEST(ConvertPackage, ResultReportsTheChosenPackagesFailureFirstThenPpp) {
  const Bytes good = testing::BuildPackage({{"a.SET", ToBytes("s")}});
  const Bytes bad = ToBytes("not a package");
  struct Case {
    const char* what;
    std::optional<Bytes> package;  // none: the file is missing
    std::optional<Bytes> ppp;
    ResultCode code;
  };
  const Case cases[] = {
      {"good, no ppp", good, std::nullopt, ResultCode::Success},
      {"good, bad ppp", good, bad, ResultCode::Failed},
      {"bad, good ppp", bad, good, ResultCode::Failed},
      {"missing, good ppp", std::nullopt, good, ResultCode::CannotOpen},
      {"missing, no ppp", std::nullopt, std::nullopt, ResultCode::CannotOpen},
  };
  for (const Case& c : cases) {
    // Each case needs its own folder, or an abc.set left by an earlier case would satisfy the
    // existence checks below.
    TempDir dir;
    if (c.package) testing::WriteFile(dir / "abc.001", *c.package);
    if (c.ppp) testing::WriteFile(dir / "ppp", *c.ppp);
    const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
    EXPECT_EQ(report.code, c.code) << c.what;
    // A good package's outputs are written whatever happens to the other one.
    EXPECT_EQ(fs::exists(dir / "abc.set"), c.package == good) << c.what;
    // Comparing an optional with a plain value gives false when the optional is empty, so a
    // missing package and a bad one both expect no output.
    EXPECT_EQ(fs::exists(dir / "ppp.set"), c.ppp == good) << c.what;
  }
}

TEST(ConvertPackage, ProgressEventsGoToTheCallersSinkWithThePackage) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("s")}}));
  // A "ppp" beside it is converted too, without events of its own.
  testing::WriteFile(dir / "ppp", testing::BuildPackage({{"b.SET", ToBytes("t")}}));
  std::vector<std::pair<ProgressEvent, fs::path>> events;
  EngineOptions options;
  // The sink captures the local vector by reference, so events must outlive each conversion that
  // uses these options.
  options.progress = [&events](ProgressEvent event, const fs::path& package) { events.emplace_back(event, package); };
  ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{}, options);
  EXPECT_EQ(events, (std::vector<std::pair<ProgressEvent, fs::path>>{{ProgressEvent::Started, dir / "abc.001"},
                                                                     {ProgressEvent::Opened, dir / "abc.001"}}));
  // Without this the second comparison would also see the two events of the first run.
  events.clear();
  // "ppp" still lies in the folder for this run, so the exact list also shows that its conversion
  // adds no event when the chosen package can't be opened.
  ConvertPackage(dir / "missing.001", std::nullopt, ConvertOptions{}, options);
  EXPECT_EQ(events, (std::vector<std::pair<ProgressEvent, fs::path>>{{ProgressEvent::Started, dir / "missing.001"},
                                                                     {ProgressEvent::CannotOpen, dir / "missing.001"}}));
}

// The first member in package order wins. The warning names the one that was dropped, and the
// conversion still counts as a success.
TEST(ConvertPackage, SecondMemberOfAKindIsIgnoredWithAWarning) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"one.SET", ToBytes("first")},
                                                             {"two.SET", ToBytes("second")}}));
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(testing::ReadFile(dir / "abc.set"), ToBytes("first"));
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0].kind, WarningKind::DuplicateMember);
  EXPECT_EQ(report.warnings[0].member, "two.SET");
}

TEST(ConvertPackage, RowPatchingMembersBeforeTheRowTableAreReported) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.YAR", Bytes(4, 0)},
                                                             {"a.SET", ToBytes("s")},
                                                             {"a.PRM", Bytes(8, 0)},
                                                             {"a.CNT", RowTable(1)},
                                                             {"a.CTL", Bytes(32, 0)}}));
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  std::vector<std::string> reported;
  for (const Warning& warning : report.warnings)
    if (warning.kind == WarningKind::MemberBeforeRowTable) reported.push_back(warning.member);
  EXPECT_EQ(reported, (std::vector<std::string>{"a.YAR", "a.PRM"}));
}

TEST(ConvertPackage, FailedPackageWritesNothingAndKeepsEarlierOutputs) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("old")}}));
  ASSERT_TRUE(ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{}).ok());
  // Same package, now with its gzip trailer damaged.
  Bytes damaged = testing::BuildPackage({{"a.SET", ToBytes("new")}, {"a.ppp", ToBytes("p")}});
  // A gzip trailer is a four-byte CRC followed by a four-byte length, so the sixth byte from the
  // end lies in the CRC. Flipping all its bits is certain to change it while the compressed data
  // stays intact, so the fault shows only once everything has been unpacked.
  damaged.at(damaged.size() - 6) ^= 0xFF;
  testing::WriteFile(dir / "abc.001", damaged);
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  EXPECT_EQ(report.code, ResultCode::Failed);
  EXPECT_TRUE(report.written.empty());
  EXPECT_EQ(testing::ReadFile(dir / "abc.set"), ToBytes("old"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001", "abc.set"}));
}

// The package is itself named abc.con, and its .CNT member would produce abc.con beside it. The
// whole conversion is refused, so the harmless abc.set isn't written either.
TEST(ConvertPackage, NeverOverwritesThePackageItself) {
  TempDir dir;
  const Bytes package = testing::BuildPackage({{"a.SET", ToBytes("s")}, {"a.CNT", RowTable(1)}});
  testing::WriteFile(dir / "abc.con", package);
  const Report report = ConvertPackage(dir / "abc.con", std::nullopt, ConvertOptions{});
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputIsPackage);
  EXPECT_EQ(testing::ReadFile(dir / "abc.con"), package);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.con"}));
}

TEST(ConvertPackage, ReplacesASymlinkInTheWayInsteadOfFollowingIt) {
  // The link points to a file outside the package's folder, which must stay
  // as it was: neither written through, nor moved, nor deleted.
  TempDir dir;
  fs::create_directory(dir / "pkg");
  testing::WriteFile(dir / "victim", ToBytes("keep me"));
  // The error_code overload reports a refusal instead of throwing, which lets the test skip
  // itself.
  std::error_code error;
  fs::create_symlink(dir / "victim", dir / "pkg" / "abc.set", error);
  // Windows gives symbolic links only to a privileged or developer-mode user.
  if (error) GTEST_SKIP() << "cannot make symbolic links here: " << error.message();
  testing::WriteFile(dir / "pkg" / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("s")}}));
  ASSERT_TRUE(ConvertPackage(dir / "pkg" / "abc.001", std::nullopt, ConvertOptions{}).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "pkg" / "abc.set"));
  EXPECT_EQ(testing::ReadFile(dir / "pkg" / "abc.set"), ToBytes("s"));
  EXPECT_EQ(testing::ReadFile(dir / "victim"), ToBytes("keep me"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"victim"}));
  std::vector<std::string> beside;
  // Directory iteration has no defined order, hence the sort before comparing. The full list shows
  // that neither a temporary file nor a moved link remains in the folder.
  for (const auto& entry : fs::directory_iterator(dir / "pkg")) beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"abc.001", "abc.set"}));
}

// A directory can't be replaced by the output file, so abc.set fails. Outputs succeed or fail
// together: abc.ppp, which could have been written, must keep its earlier content.
TEST(ConvertPackage, OutputNameTakenByADirectoryFailsAndLeavesNoTemporary) {
  TempDir dir;
  fs::create_directory(dir / "abc.set");
  testing::WriteFile(dir / "abc.ppp", ToBytes("earlier"));
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.ppp", ToBytes("p")}, {"a.SET", ToBytes("s")}}));
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{});
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputFailed);
  EXPECT_EQ(fs::path(report.errors.at(0).file).filename(), "abc.set");
  // The system's wording differs between platforms, so only its presence is checked.
  EXPECT_FALSE(report.errors.at(0).osReason.empty());
  EXPECT_EQ(testing::ReadFile(dir / "abc.ppp"), ToBytes("earlier"));
  // FileNames leaves out directories, so abc.set is absent from this list although the directory
  // was created above.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001", "abc.ppp"}));
}

TEST(ConvertPackage, NativePathsInAnyScript) {
  TempDir dir;
  for (const char8_t* name : {u8"花样 ß", u8"毛衣-ü.001"})
    if (auto why = testing::CannotTakeName(dir.path(), fs::path(name))) GTEST_SKIP() << *why;
  // Building the path from char8_t text makes the conversion from UTF-8 explicit. A plain char
  // string would be read in the platform's narrow encoding, which on Windows need not be UTF-8.
  const fs::path folder = dir.path() / fs::path(u8"花样 ß");
  fs::create_directory(folder);
  const fs::path package = folder / fs::path(u8"毛衣-ü.001");
  testing::WriteFile(package, testing::BuildPackage({{"a.SET", ToBytes("s")}}));
  ASSERT_TRUE(ConvertPackage(package, std::nullopt, ConvertOptions{}).ok());
  EXPECT_EQ(testing::ReadFile(folder / fs::path(u8"毛衣-ü.set")), ToBytes("s"));
}

// big.bin unpacks to 1,048,576 bytes against a limit of 65,536. The limit covers the whole
// unpacked image, so the one-byte a.SET doesn't get through on its own.
TEST(ConvertPackage, ImageOverTheLimitFails) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"big.bin", Bytes(1 << 20, 0)}, {"a.SET", ToBytes("s")}}));
  EngineOptions options;
  options.imageLimit = 64 * 1024;
  const Report report = ConvertPackage(dir / "abc.001", std::nullopt, ConvertOptions{}, options);
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::ImageTooLarge);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

// A listing keeps members that a conversion would pass over: notes.txt appears without an output
// extension, and the second .SET appears marked as a duplicate.
TEST(ListPackage, ShowsEachMemberAndWhatItFeedsWithoutWriting) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("s")},
                                                             {"notes.txt", ToBytes("n")},
                                                             {"b.SET", ToBytes("t")}}));
  const Report listing = ListPackage(dir / "abc.001");
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing.packages.front().members.size(), 3u);
  EXPECT_EQ(listing.packages.front().members[0].outputExtension, ".set");
  EXPECT_FALSE(listing.packages.front().members[1].outputExtension.has_value());
  EXPECT_TRUE(listing.packages.front().members[2].duplicate);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

// list once stopped at the first member whose converter failed.
TEST(ListPackage, ShowsEveryMemberWhenAConverterFailsThenTheFailure) {
  TempDir dir;
  // The failing member stands second, so the two after it show whether the listing carries on. A
  // failure must add one error and leave the later members described as usual.
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", ToBytes("s")},
                                                             {"KNIT_SPEED_PARA.p", Bytes(100, 1)},
                                                             {"notes.txt", ToBytes("n")},
                                                             {"a.CNT", RowTable(2)}}));
  const Report listing = ListPackage(dir / "abc.001");
  EXPECT_EQ(listing.code, ResultCode::Failed);
  ASSERT_EQ(listing.errors.size(), 1u);
  EXPECT_EQ(listing.errors[0].kind, ErrorKind::MemberTooShort);
  EXPECT_EQ(listing.errors[0].member, "KNIT_SPEED_PARA.p");
  std::vector<std::string> names;
  for (const MemberListing& member : listing.packages.front().members) names.push_back(member.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.SET", "KNIT_SPEED_PARA.p", "notes.txt", "a.CNT"}));
  EXPECT_EQ(listing.packages.front().members[3].outputExtension, ".con");
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

// A .CTL ahead of the .CNT was listed as feeding the .dst, which was then
// never made.
TEST(ListPackage, MembersBeforeTheRowTableAreNotShownFeedingIt) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.CTL", Bytes(32, 0)},
                                                             {"a.YAR", Bytes(4, 0)},
                                                             {"a.CNT", RowTable(2)},
                                                             {"a.PRM", Bytes(8, 0)},
                                                             {"b.CTL", Bytes(32, 0)}}));
  const Report listing = ListPackage(dir / "abc.001");
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing.packages.front().members.size(), 5u);
  struct Expected {
    bool beforeRowTable;
    bool noOutput;
    bool duplicate;
  };
  // One row per member, in package order. a.CTL comes too early and feeds nothing but the .dst, so
  // it has no output. a.YAR is just as early but still makes its own .yar. b.CTL comes after the
  // table, yet a.CTL has already taken the place of its kind, so b.CTL is a duplicate and no .dst
  // is produced.
  const Expected expected[] = {{true, true, false}, {true, false, false}, {false, false, false},
                               {false, false, false}, {false, false, true}};
  // The loop indexes the five expected rows by member position, so the size assertion above must
  // stay fatal to keep it within the array.
  for (std::size_t i = 0; i < listing.packages.front().members.size(); ++i) {
    const MemberListing& member = listing.packages.front().members[i];
    EXPECT_EQ(member.beforeRowTable, expected[i].beforeRowTable) << member.name;
    EXPECT_EQ(member.noOutput, expected[i].noOutput) << member.name;
    EXPECT_EQ(member.duplicate, expected[i].duplicate) << member.name;
  }
  EXPECT_FALSE(listing.packages.at(0).counters.dstProduced);
}

}  // namespace
}  // namespace changetocon
