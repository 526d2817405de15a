// Which packages of a batch write the same files, as the output folder
// compares names: "A.001" and "a.001" into one FAT stick write one set.
#include <gtest/gtest.h>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/OutputPlan.h"
#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderCase.h"
#include "tests/support/FolderNameCaseFor.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// True when converting `a` and `b` into `out` writes one set of files, as
// a new planner (one per batch) finds.
bool OneSet(const fs::path& a, const fs::path& b, const fs::path& out) {
  OutputPlanner planner;
  return planner.OutputSets(a, out).front().key == planner.OutputSets(b, out).front().key;
}

// With -j 2 the two ran at once into one stick and A's outputs came out
// under a's names; with -j 1 the set mixed both packages, and no warning
// said that either replaced the other.
TEST(OutputPlanner, PackagesEqualButForCaseWriteOneSetWhereTheFolderFoldsCase) {
  TempDir dir;
  fs::create_directory(dir / "out");
  const fs::path upper = dir / "A.001", lower = dir / "a.001";
  const fs::path accentUpper = dir.path() / PathFromUtf8("\xC3\x89t\xC3\xA9.001"), accentLower = dir.path() / PathFromUtf8("\xC3\xA9t\xC3\xA9.001");
  struct Case {
    NameCase rule;
    bool ascii;   // A.001 and a.001
    bool accent;  // Été.001 and été.001
  };
  const Case cases[] = {{NameCase::Insensitive, true, true},
                        {NameCase::AsciiInsensitive, true, false},
                        {NameCase::Sensitive, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    const testing::FolderNameCaseFor folderCase(c.rule);
    EXPECT_EQ(OneSet(upper, lower, dir / "out"), c.ascii);
    EXPECT_EQ(OneSet(accentUpper, accentLower, dir / "out"), c.accent);
    // Beside the packages, and into a folder the run would make.
    EXPECT_EQ(OneSet(upper, lower, {}), c.ascii);
    EXPECT_EQ(OneSet(upper, lower, dir / "new"), c.ascii);
    EXPECT_FALSE(OneSet(upper, dir / "b.001", dir / "out"));
  }
}

// Not the build platform's rule but the folder's: Linux' temporary folder
// tells case apart, Windows' does not.
TEST(OutputPlanner, PackagesEqualButForCaseAsTheTemporaryFolderComparesThem) {
  TempDir dir;
#ifdef _WIN32
  constexpr bool expected = true;
#else
  constexpr bool expected = false;
#endif
  EXPECT_EQ(OneSet(dir / "A.001", dir / "a.001", dir.path()), expected);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// "PPP.001" beside a file "ppp" on a FAT stick: its outputs and ppp's are
// one set of files there, and converting ppp after it replaced them
// without a word.
TEST(ConvertPackage, PackageNamedLikeItsPppButForCaseSkipsItWhereTheFolderFoldsCase) {
  for (const NameCase rule : {NameCase::Insensitive, NameCase::Sensitive}) {
    SCOPED_TRACE(static_cast<int>(rule));
    SetFolderNameCaseForTesting(rule);
    TempDir dir;
    testing::WriteFile(dir / "PPP.001", testing::BuildPackage({{"a.SET", testing::ToBytes("mine")}}));
    testing::WriteFile(dir / "ppp", testing::BuildPackage({{"o.SET", testing::ToBytes("other")}}));
    const Report report = ConvertPackage(dir / "PPP.001", std::nullopt);
    SetFolderNameCaseForTesting(std::nullopt);
    ASSERT_TRUE(report.ok());
    const bool skipped = rule == NameCase::Insensitive;
    ASSERT_EQ(report.warnings.size(), skipped ? 1u : 0u);
    if (skipped) {
      EXPECT_EQ(report.warnings[0].kind, WarningKind::SecondPackageSkipped);
    }
    EXPECT_EQ(report.written.size(), skipped ? 1u : 2u);
  }
}

}  // namespace
}  // namespace changetocon
