// Packages made by other tar and gzip writers convert to the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

// A conversion of the members every package has, without the optional tables.
constexpr ConvertOptions kNoTables{.convertStitchTable = false, .convertSpeedTable = false};

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TarFormat;
using testing::TempDir;
using testing::ToBytes;

std::vector<testing::Member> Members() {
  Bytes rows(3 * 128, 0);
  rows[128 + 2] = 17;
  return {{"job/deep/dir/KNIT.CNT", rows},
          {"job/" + std::string(110, 'p') + "/KNIT.SET", ToBytes("long-named settings")},
          {"KNIT_SPEED_PARA.p", ToBytes("speed")},
          {"job/KNIT.ppp", ToBytes("ppp")}};
}

// Converts `package` and returns the outputs by file name.
std::map<std::string, Bytes> Convert(const Bytes& package) {
  TempDir dir;
  testing::WriteFile(dir / "pkg.001", package);
  const Report report = ConvertPackage(dir / "pkg.001", std::nullopt, kNoTables);
  EXPECT_TRUE(report.ok());
  std::map<std::string, Bytes> outputs;
  for (const fs::path& path : report.written) outputs[path.filename().string()] = testing::ReadFile(path);
  return outputs;
}

TEST(TarWriters, BuilderFormatsAndGzipHeadersConvertAlike) {
  const auto expected = Convert(testing::BuildPackage(Members(), TarFormat::Gnu));
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected.at("pkg.set"), ToBytes("long-named settings"));
  for (TarFormat format : {TarFormat::Ustar, TarFormat::Pax}) {
    EXPECT_EQ(Convert(testing::BuildPackage(Members(), format)), expected) << static_cast<int>(format);
  }
  testing::TarBuilder tar(TarFormat::Pax);
  tar.PaxAlways();
  for (const auto& member : Members()) tar.Add(member.name, member.data);
  const Bytes image = tar.Build();
  EXPECT_EQ(Convert(testing::Gzip(image, {.fileName = "pkg.tar", .level = 9})), expected);
  EXPECT_EQ(Convert(testing::Concat({testing::Gzip(image), ToBytes("\0\0\0 trailing junk")})), expected);
}

// GNU tar and gzip, when the machine has them, as a user's packages would be made.
TEST(TarWriters, SystemTarAndGzipConvertAlike) {
  if (std::system("tar --version > /dev/null 2>&1") != 0 || std::system("gzip --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no tar or gzip here";
  const auto expected = Convert(testing::BuildPackage(Members()));
  TempDir tree;
  for (const auto& member : Members()) {
    fs::create_directories((tree / member.name).parent_path());
    testing::WriteFile(tree / member.name, member.data);
  }
  for (const char* format : {"gnu", "ustar", "pax", "posix", "oldgnu"}) {
    for (const char* gzip : {"gzip -n", "gzip"}) {
      const fs::path package = tree / "made.001";
      std::string names;
      for (const auto& member : Members()) names += " '" + member.name + "'";
      const std::string command = "cd '" + tree.path().string() + "' && tar --format=" + format +
                                  " -cf - " + names + " 2>/dev/null | " + gzip + " > made.001";
      if (std::system(command.c_str()) != 0 || fs::file_size(package) == 0) {
        ADD_FAILURE() << "tar failed: " << format;  // ustar cannot always store the long name
        continue;
      }
      EXPECT_EQ(Convert(testing::ReadFile(package)), expected) << format << " " << gzip;
    }
  }
}

TEST(TarWriters, LargeImagesAreReadWhole) {
  // Larger than any fixed buffer the package format was once read with.
  Bytes bulk(5 << 20);
  for (std::size_t i = 0; i < bulk.size(); ++i) bulk[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  const auto outputs = Convert(testing::BuildPackage({{"bulk.bin", bulk}, {"late.ppp", bulk}, {"a.SET", ToBytes("s")}}));
  EXPECT_EQ(outputs.at("pkg.ppp"), bulk);
  EXPECT_EQ(outputs.at("pkg.set"), ToBytes("s"));
}

}  // namespace
}  // namespace changetocon
