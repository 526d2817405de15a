// The errno value of a front end's own failure, as both front ends word it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/MakeFolders.h"
#include "frontend/SystemErrno.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::frontend {
namespace {

// An error of a library's own, which stands for no errno.
class OwnCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "own"; }
  std::string message(int) const override { return "own failure"; }
};

TEST(SystemErrno, GivesTheErrnoAnErrorStandsFor) {
  EXPECT_EQ(SystemErrno(std::make_error_code(std::errc::permission_denied)), EACCES);
  EXPECT_EQ(SystemErrno(std::make_error_code(std::errc::no_space_on_device)), ENOSPC);
  EXPECT_EQ(SystemErrno(std::error_code(ENAMETOOLONG, std::generic_category())), ENAMETOOLONG);
}

TEST(SystemErrno, NoneForAnErrorOfNoErrno) {
  static const OwnCategory own;
  EXPECT_EQ(SystemErrno(std::error_code(5, own)), 0);
}

TEST(SystemErrno, AFileOnTheWayOfAFolderIsNotAFolder) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", testing::Bytes(1, 0));
  EXPECT_EQ(SystemErrno(MakeFolders(dir / "file" / "sub")), ENOTDIR);
}

}  // namespace
}  // namespace changetocon::frontend
