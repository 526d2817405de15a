// Paths as the tool's users give them on Windows: Chinese folder and package
// names, backslashes, drive letters (absolute and drive-relative), and an
// output folder with or without its final separator. The cases spelled in
// Windows' own path syntax run only there (under Wine in the cross build);
// the others run everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

const std::u8string kFolder = u8"针织程序";
const std::u8string kPackage = u8"花样.001";
const std::u8string kOutputFolder = u8"输出";

// Two members that pass through unchanged: the cases are about where the
// outputs go, not about their layouts.
Bytes Package() {
  return testing::BuildPackage({{"a.SET", ToBytes("settings")}, {"a.ppp", ToBytes("ppp member")}});
}

// File names as UTF-8 text in std::string, which GoogleTest prints.
using Files = std::map<std::string, Bytes>;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The regular files directly in `directory`, by name, with their bytes.
Files FilesIn(const fs::path& directory) {
  Files files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file()) files[Utf8(entry.path().filename())] = testing::ReadFile(entry.path());
  return files;
}

Files Outputs(const std::u8string& base) {
  return {{Utf8(base + u8".set"), ToBytes("settings")}, {Utf8(base + u8".ppp"), ToBytes("ppp member")}};
}

Files WithPackage(Files files) {
  files[Utf8(kPackage)] = Package();
  return files;
}

// Runs a case from `directory` (for relative and drive-relative spellings)
// and comes back to the former working directory.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

// A temporary directory holding 针织程序\花样.001.
struct PackageTree {
  PackageTree() {
    fs::create_directory(folder);
    testing::WriteFile(package, Package());
  }
  TempDir root;
  fs::path folder = root.path() / kFolder;
  fs::path package = folder / kPackage;
};

TEST(ChineseNames, PackageAndFolderOutputsBesideThePackage) {
  PackageTree tree;
  const Report report = ConvertPackage(tree.package, std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].file);
  EXPECT_EQ(FilesIn(tree.folder), WithPackage(Outputs(u8"花样")));
  EXPECT_EQ(report.written, (std::vector<fs::path>{tree.folder / u8"花样.set", tree.folder / u8"花样.ppp"}));
}

TEST(ChineseNames, UnpackWritesMembersBesideThePackage) {
  PackageTree tree;
  testing::WriteFile(tree.package, testing::BuildPackage({{"图案.SET", ToBytes("settings")}}));
  const Report report = UnpackPackage(tree.package, std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(FilesIn(tree.folder).count(Utf8(u8"图案.SET")), 1u);
  EXPECT_EQ(FilesIn(tree.folder).count("KnitCA1.tar"), 1u);
}

// "-o 输出" and "-o 输出/" name one folder; neither may glue the folder's
// name to the outputs' ("输出花样.set" beside it).
TEST(OutputDirectory, WithAndWithoutFinalSeparatorNameTheSameFolder) {
  const std::u8string separator = fs::path(std::u8string(1, u8'/')).make_preferred().u8string();
  for (const std::u8string& tail : {std::u8string(), separator, std::u8string(u8"/")}) {
    PackageTree tree;
    const fs::path out = tree.root.path() / kOutputFolder;
    fs::create_directory(out);
    const fs::path given(out.u8string() + tail);
    const Report report = ConvertPackage(tree.package, given, ConvertOptions{});
    ASSERT_TRUE(report.ok()) << given;
    EXPECT_EQ(FilesIn(out), Outputs(u8"花样")) << given;
    EXPECT_EQ(FilesIn(tree.root.path()), Files{}) << given;
    EXPECT_EQ(FilesIn(tree.folder), WithPackage({})) << given;
  }
}

#ifdef _WIN32

// The temporary root in Windows spellings: its drive ("C:") and the rest
// with backslashes, so that cases can spell it their own way.
struct WindowsRoot {
  explicit WindowsRoot(const fs::path& root) {
    const fs::path preferred = fs::path(root).make_preferred();
    drive = preferred.root_name().u8string();
    backslashed = preferred.u8string();
    slashed = preferred.generic_u8string();
  }
  std::u8string drive;        // "C:"
  std::u8string backslashed;  // "C:\users\...\changetocon-test-..."
  std::u8string slashed;      // "C:/users/.../changetocon-test-..."
};

TEST(WindowsPaths, PackageSpelledWithBackslashesAndDriveLetters) {
  struct Case {
    const char* what;
    std::u8string (*spell)(const WindowsRoot&);
    bool fromFolder;  // run in 针织程序 instead of the root
  };
  const Case cases[] = {
      {"backslashes", [](const WindowsRoot& r) { return r.backslashed + u8"\\针织程序\\花样.001"; }, false},
      {"forward slashes", [](const WindowsRoot& r) { return r.slashed + u8"/针织程序/花样.001"; }, false},
      {"mixed", [](const WindowsRoot& r) { return r.backslashed + u8"/针织程序\\花样.001"; }, false},
      {"relative with backslash", [](const WindowsRoot&) { return std::u8string(u8"针织程序\\花样.001"); }, false},
      {"dot and backslash", [](const WindowsRoot&) { return std::u8string(u8".\\花样.001"); }, true},
      {"drive-relative", [](const WindowsRoot& r) { return r.drive + u8"花样.001"; }, true},
      {"extended-length prefix", [](const WindowsRoot& r) { return u8"\\\\?\\" + r.backslashed + u8"\\针织程序\\花样.001"; },
       false},
  };
  for (const Case& c : cases) {
    PackageTree tree;
    const WindowsRoot root(tree.root.path());
    const WorkingDirectory here(c.fromFolder ? tree.folder : tree.root.path());
    const fs::path given(c.spell(root));
    const Report report = ConvertPackage(given, std::nullopt, ConvertOptions{});
    ASSERT_TRUE(report.ok()) << c.what << ": " << (report.errors.empty() ? "" : report.errors[0].file);
    EXPECT_EQ(FilesIn(tree.folder), WithPackage(Outputs(u8"花样"))) << c.what;
    EXPECT_EQ(FilesIn(tree.root.path()), Files{}) << c.what;
  }
}

TEST(WindowsPaths, OutputDirectorySpelledWithBackslashesAndDriveLetters) {
  struct Case {
    const char* what;
    std::u8string (*spell)(const WindowsRoot&);
  };
  const Case cases[] = {
      {"backslashes", [](const WindowsRoot& r) { return r.backslashed + u8"\\输出"; }},
      {"final backslash", [](const WindowsRoot& r) { return r.backslashed + u8"\\输出\\"; }},
      {"final slash", [](const WindowsRoot& r) { return r.slashed + u8"/输出/"; }},
      {"relative", [](const WindowsRoot&) { return std::u8string(u8"输出"); }},
      {"relative, final backslash", [](const WindowsRoot&) { return std::u8string(u8"输出\\"); }},
      {"drive-relative", [](const WindowsRoot& r) { return r.drive + u8"输出"; }},
      {"drive-relative, final backslash", [](const WindowsRoot& r) { return r.drive + u8"输出\\"; }},
  };
  for (const Case& c : cases) {
    PackageTree tree;
    const WindowsRoot root(tree.root.path());
    const fs::path out = tree.root.path() / kOutputFolder;
    fs::create_directory(out);
    const WorkingDirectory here(tree.root.path());
    const fs::path package(root.backslashed + u8"\\针织程序\\花样.001");
    const Report report = ConvertPackage(package, fs::path(c.spell(root)), ConvertOptions{});
    ASSERT_TRUE(report.ok()) << c.what;
    EXPECT_EQ(FilesIn(out), Outputs(u8"花样")) << c.what;
    EXPECT_EQ(FilesIn(tree.root.path()), Files{}) << c.what;
    EXPECT_EQ(FilesIn(tree.folder), WithPackage({})) << c.what;
  }
}

// A second package named "ppp" is looked for in the folder the package's
// path names, however it is spelled.
TEST(WindowsPaths, SecondPackageFoundBesideADriveRelativePackage) {
  PackageTree tree;
  testing::WriteFile(tree.folder / u8"ppp", testing::BuildPackage({{"b.SET", ToBytes("second")}}));
  const WorkingDirectory here(tree.folder);
  const WindowsRoot root(tree.root.path());
  const Report report = ConvertPackage(fs::path(root.drive + u8"花样.001"), std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.packages.size(), 2u);
  EXPECT_EQ(testing::ReadFile(tree.folder / u8"ppp.set"), ToBytes("second"));
}

// Windows file names ignore case: "花样.CON" and its output "花样.con" are one
// file, and converting it must not replace the package with its own output.
TEST(WindowsPaths, PackageNamedLikeItsOutputInOtherCaseIsNeverReplaced) {
  TempDir dir;
  const Bytes package = testing::BuildPackage({{"a.SET", ToBytes("s")}, {"a.CNT", Bytes(128, 0)}});
  testing::WriteFile(dir.path() / u8"花样.CON", package);
  const Report report = ConvertPackage(dir.path() / u8"花样.CON", std::nullopt, ConvertOptions{});
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputIsPackage);
  EXPECT_EQ(FilesIn(dir.path()), (Files{{Utf8(u8"花样.CON"), package}}));
}

// The package's own folder given as the output folder in another spelling
// is still the package's folder; another folder is not.
TEST(WindowsPaths, OutputFolderIsComparedAsAFolderNotAsText) {
  struct Case {
    const char* what;
    std::u8string (*spell)(const WindowsRoot&);
    bool samePlace;
  };
  const Case cases[] = {
      {"same folder, slashes and final slash", [](const WindowsRoot& r) { return r.slashed + u8"/针织程序/"; },
       true},
      {"same folder, dot segment", [](const WindowsRoot& r) { return r.backslashed + u8"\\输出\\..\\针织程序"; },
       true},
      {"another folder", [](const WindowsRoot& r) { return r.backslashed + u8"\\输出"; }, false},
  };
  for (const Case& c : cases) {
    PackageTree tree;
    fs::create_directory(tree.root.path() / kOutputFolder);
    const Bytes package = testing::BuildPackage({{"a.SET", ToBytes("s")}, {"a.CNT", Bytes(128, 0)}});
    testing::WriteFile(tree.folder / u8"花样.con", package);
    const WindowsRoot root(tree.root.path());
    const Report report =
        ConvertPackage(fs::path(root.backslashed + u8"\\针织程序\\花样.con"), fs::path(c.spell(root)), ConvertOptions{});
    EXPECT_EQ(report.ok(), !c.samePlace) << c.what;
    EXPECT_EQ(testing::ReadFile(tree.folder / u8"花样.con"), package) << c.what;
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace changetocon
