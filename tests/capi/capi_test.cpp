// The C interface, called as a C program calls it: numbers fixed in the
// header and matching the report's kind names, conversions from a file and
// from memory into folders and buffers giving the same bytes, the report's
// accessors, progress and cancel, and arguments refused.
#include <gtest/gtest.h>

#include <changetocon.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/KindNames.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

// Frees the report when the test ends, however it ends.
struct ReportHolder {
  // Null until a call fills it through out(); the destructor then passes null to
  // changetocon_report_free, which NullArgumentsAreRefused also does.
  changetocon_report* report = nullptr;
  ~ReportHolder() { changetocon_report_free(report); }
  changetocon_report** out() {
    // One holder serves several calls in a row: the report of the last call is freed before the
    // pointer is handed out again, and a call that stores nothing leaves null instead of a freed
    // address. Whatever a test still needs from the old report must be copied before this, as
    // Buffers does.
    changetocon_report_free(report);
    report = nullptr;
    return &report;
  }
};

// The counts and sizes fixed in the tests below, such as 9 outputs, 10 members and 1664 bytes,
// belong to this package, so replacing the example means updating them.
Bytes Example() { return testing::ReadFile(fs::path(CHANGETOCON_EXAMPLES_DIR) / "example.001"); }

// The files of a folder by name.
std::map<std::string, Bytes> FilesIn(const fs::path& folder) {
  // The map sorts by name, so two folders compare equal whatever order the file system lists them
  // in.
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Subfolders are neither entered nor recorded, which suits conversions, whose outputs lie flat
    // in one folder; the unpack test walks its tree itself.
    if (entry.is_regular_file()) files[PathToUtf8(entry.path().filename())] = testing::ReadFile(entry.path());
  }
  return files;
}

// Copies each buffer out of the report, so the result outlives the next out() on the same holder.
// Being keyed by name, it loses the report's order, and a repeated name would overwrite the
// earlier buffer; tests that care about order ask for a name by index.
std::map<std::string, Bytes> Buffers(const changetocon_report* report) {
  std::map<std::string, Bytes> buffers;
  for (size_t i = 0; i < changetocon_report_buffer_count(report); ++i) {
    size_t size = 0;
    // The length comes back through the last argument, since the bytes may hold zeros and have no
    // terminator to find the end by.
    const unsigned char* data = changetocon_report_buffer_data(report, i, &size);
    buffers[changetocon_report_buffer_name(report, i)] = Bytes(data, data + size);
  }
  return buffers;
}

// The header's numbered enumerators with this prefix: "CANNOT_OPEN" = 0.
std::map<int, std::string> HeaderEnumerators(const std::string& prefix) {
  // A header that cannot be opened yields an empty text and so an empty map, which the callers'
  // size comparison then reports.
  std::ifstream file(CHANGETOCON_C_HEADER);
  std::stringstream text;
  text << file.rdbuf();
  // The regex iterators point into this string, so it has to stay alive and unchanged while the
  // loop runs.
  const std::string source = text.str();
  // Group 1 is the name after the prefix, group 2 its number. An enumerator counts when it has an
  // explicit value with exactly one space on each side of the equals sign; one numbered implicitly
  // or aligned with extra spaces is not seen, and the size comparison fails.
  const std::regex enumerator(prefix + R"(([A-Z0-9_]+) = (-?[0-9]+))");
  std::map<int, std::string> numbers;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), enumerator); it != std::sregex_iterator(); ++it) {
    const int number = std::stoi((*it)[2]);
    // Two enumerators sharing a number would collapse into one entry of the map, so the clash is
    // reported here before the second replaces the first.
    EXPECT_FALSE(numbers.contains(number)) << prefix << number << " twice";
    numbers[number] = (*it)[1];
  }
  return numbers;
}

// "truncated-archive" as the header spells it: "TRUNCATED_ARCHIVE".
std::string Enumerator(std::string_view name) {
  std::string spelled(name);
  // The cast to unsigned char keeps std::toupper defined for a char with a negative value.
  for (char& c : spelled) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return spelled;
}

// Every kind of the engine has the number of its enumerator and a C
// enumerator named after its report name, and the header numbers nothing
// else: a kind added without its line in the header fails here.
template <typename Kind>
void ExpectNumberedAsTheReport(const std::vector<Kind>& kinds, const std::string& prefix,
                               const char* (*nameOf)(int)) {
  // The check runs both ways: equal sizes together with each kind's number being present leave no
  // room for a header entry the engine lacks. With 20 kinds and 21 header lines, each lookup could
  // succeed and the size comparison would still fail.
  const std::map<int, std::string> header = HeaderEnumerators(prefix);
  EXPECT_EQ(header.size(), kinds.size()) << prefix << ": the header's kinds are not the engine's";
  for (Kind kind : kinds) {
    const int number = static_cast<int>(kind);
    // A fatal check, because at() on the next line would throw for a missing number.
    ASSERT_TRUE(header.contains(number)) << KindName(kind) << " has no " << prefix << " number";
    EXPECT_EQ(header.at(number), Enumerator(KindName(kind))) << number;
    // Fatal as well: building a std::string from a null pointer is undefined.
    ASSERT_NE(nameOf(number), nullptr) << number;
    EXPECT_EQ(std::string(nameOf(number)), KindName(kind));
  }
  // Kinds are expected to be numbered from 0 without gaps, so with n kinds the number n is the
  // first one past the end and must have no name, just like -1.
  EXPECT_EQ(nameOf(static_cast<int>(kinds.size())), nullptr);
  EXPECT_EQ(nameOf(-1), nullptr);
}

TEST(CInterface, ErrorKindsAreNumberedAsTheReportNamesThem) {
  ExpectNumberedAsTheReport(AllErrorKinds(), "CHANGETOCON_ERROR_", changetocon_error_kind_name);
}

TEST(CInterface, WarningKindsAreNumberedAsTheReportNamesThem) {
  ExpectNumberedAsTheReport(AllWarningKinds(), "CHANGETOCON_WARNING_", changetocon_warning_kind_name);
}

// A member kind's enumerator is its identifier spelled as the header spells
// names ("row table": ROW_TABLE), numbered as the engine numbers it.
TEST(CInterface, MemberKindsAreNumberedAsTheReportNamesThem) {
  const std::map<int, std::string> header = HeaderEnumerators("CHANGETOCON_MEMBER_");
  const std::vector<MemberKind> kinds = AllMemberKinds();
  // The same two-way check as in ExpectNumberedAsTheReport, written out here because member names
  // separate their words with spaces, where Enumerator replaces hyphens.
  EXPECT_EQ(header.size(), kinds.size());
  for (const MemberKind kind : kinds) {
    const int number = static_cast<int>(kind);
    std::string spelled(KindName(kind));
    for (char& c : spelled) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(header.contains(number)) << KindName(kind);
    EXPECT_EQ(header.at(number), spelled);
    ASSERT_NE(changetocon_member_kind_name(number), nullptr) << number;
    EXPECT_EQ(std::string(changetocon_member_kind_name(number)), KindName(kind));
  }
  EXPECT_EQ(changetocon_member_kind_name(static_cast<int>(kinds.size())), nullptr);
  EXPECT_EQ(changetocon_member_kind_name(-1), nullptr);
}

TEST(CInterface, ResultCodesAreTheExitStatuses) {
  // A C caller and a script reading the exit status see the same numbers, so changing a value on
  // one side alone must fail here.
  EXPECT_EQ(CHANGETOCON_SUCCESS, static_cast<int>(ResultCode::Success));
  EXPECT_EQ(CHANGETOCON_CANNOT_OPEN, static_cast<int>(ResultCode::CannotOpen));
  EXPECT_EQ(CHANGETOCON_FAILED, static_cast<int>(ResultCode::Failed));
  EXPECT_EQ(CHANGETOCON_CANCELLED, static_cast<int>(ResultCode::Cancelled));
}

TEST(CInterface, VersionIsTheProjects) {
  // The version is stated in several places: the string the library returns, the header's string,
  // its packed number and its three parts. Comparing them catches a version raised in one place
  // and forgotten in another.
  EXPECT_STREQ(changetocon_version_string(), CHANGETOCON_VERSION);
  EXPECT_STREQ(CHANGETOCON_VERSION_STRING, CHANGETOCON_VERSION);
  EXPECT_EQ(changetocon_version_number(), CHANGETOCON_VERSION_NUMBER);
  // The parts are joined with dots, so 1, 2 and 3 would have to give "1.2.3".
  std::ostringstream spelled;
  spelled << CHANGETOCON_VERSION_MAJOR << '.' << CHANGETOCON_VERSION_MINOR << '.' << CHANGETOCON_VERSION_PATCH;
  EXPECT_EQ(spelled.str(), CHANGETOCON_VERSION);
}

// Each way in and out gives the files the engine's conversion of the file writes.
TEST(CInterface, FileAndMemoryGiveTheSameBytesInFoldersAndBuffers) {
  TempDir dir;
  const Bytes package = Example();
  testing::WriteFile(dir / "example.001", package);
  fs::create_directories(dir / "engine");
  // The engine's own conversion sets the reference that the four C calls below are compared with.
  ASSERT_TRUE(ConvertPackage(dir / "example.001", dir / "engine").ok());
  const std::map<std::string, Bytes> expected = FilesIn(dir / "engine");
  // Without this count, two empty results would compare equal and the test would pass having
  // converted nothing.
  ASSERT_EQ(expected.size(), 9u);

  ReportHolder report;
  fs::create_directories(dir / "file");
  // Kept in a named string because a later call uses it again; the folder arguments can be
  // temporaries, which live until the end of the call's full expression.
  const std::string package_path = PathToUtf8(dir / "example.001");
  ASSERT_EQ(changetocon_convert_file(package_path.c_str(), PathToUtf8(dir / "file").c_str(), nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(FilesIn(dir / "file"), expected);
  EXPECT_EQ(changetocon_report_written_count(report.report), 9u);
  EXPECT_EQ(fs::path(changetocon_report_written(report.report, 0)).parent_path(), dir / "file");
  // Indexes run from 0 to 8 here, so 9 is the first past the end and gives null.
  EXPECT_EQ(changetocon_report_written(report.report, 9), nullptr);

  fs::create_directories(dir / "memory");
  ASSERT_EQ(changetocon_convert_memory(package.data(), package.size(), "example.001",
                                       PathToUtf8(dir / "memory").c_str(), nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(FilesIn(dir / "memory"), expected);

  // Taken after the output folders were made, so a new name in the listing can come only from the
  // two buffer conversions that follow.
  const std::vector<std::string> before = testing::NamesIn(dir.path());
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "example.001", nullptr,
                                                  report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(Buffers(report.report), expected);
  // Outputs handed back as buffers are not counted as written files.
  EXPECT_EQ(changetocon_report_written_count(report.report), 0u);
  EXPECT_STREQ(changetocon_report_buffer_name(report.report, 0), "example.con");  // in output order
  ASSERT_EQ(changetocon_convert_file_to_buffers(package_path.c_str(), nullptr, report.out()), CHANGETOCON_SUCCESS);
  EXPECT_EQ(Buffers(report.report), expected);
  EXPECT_EQ(testing::NamesIn(dir.path()), before) << "a conversion into buffers wrote into the package's folder";
  EXPECT_EQ(changetocon_report_buffer_name(report.report, 9), nullptr);
  // Starts at a value other than the expected one, so the zero below shows that the call itself
  // set it.
  size_t size = 1;
  EXPECT_EQ(changetocon_report_buffer_data(report.report, 9, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// Regression: a package in memory is named by its file name alone; a path
// given as its name must not send the outputs into that path's folder.
TEST(CInterface, MemoryPackageNamedWithAFolderWritesIntoTheFolderAsked) {
  TempDir dir;
  const Bytes package = Example();
  ReportHolder report;
  fs::create_directories(dir / "out");
  // The folder "elsewhere" is deliberately not created: if it exists afterwards, the conversion
  // made it. Of this name just "pattern" should survive, giving pattern.con in the folder asked
  // for.
  const std::string named = PathToUtf8(dir / "elsewhere" / "pattern.001");
  ASSERT_EQ(changetocon_convert_memory(package.data(), package.size(), named.c_str(), PathToUtf8(dir / "out").c_str(),
                                       nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_TRUE(fs::exists(dir / "out" / "pattern.con"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  // With no name given, the outputs are named after "memory".
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), nullptr, nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_STREQ(changetocon_report_buffer_name(report.report, 0), "memory.con");
}

// A table left unconverted is handed back as the package stores it.
// Paths are UTF-8 on every system, and wide on Windows as well.
TEST(CInterface, PathsReachAFolderWithAChineseName) {
  testing::ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", Example());
  ReportHolder report;
  const std::string utf8 = PathToUtf8(folder / u8"花样.001");
  // A null output folder means the outputs go beside the package, so this covers the UTF-8 path
  // for reading, for writing and in the report.
  ASSERT_EQ(changetocon_convert_file(utf8.c_str(), nullptr, nullptr, report.out()), CHANGETOCON_SUCCESS);
  EXPECT_TRUE(fs::exists(folder / u8"花样.con"));
  EXPECT_EQ(std::string(changetocon_report_written(report.report, 0)), PathToUtf8(folder / u8"花样.con"));
#ifdef _WIN32
  // The narrow call has already made this file; unless it is removed, the check after the wide
  // call would pass even if that call wrote nothing.
  fs::remove(folder / u8"花样.con");
  const std::wstring wide = (folder / u8"花样.001").wstring();
  ASSERT_EQ(changetocon_convert_file_w(wide.c_str(), nullptr, nullptr, report.out()), CHANGETOCON_SUCCESS);
  EXPECT_TRUE(fs::exists(folder / u8"花样.con"));
  ASSERT_EQ(changetocon_convert_file_to_buffers_w(wide.c_str(), nullptr, report.out()), CHANGETOCON_SUCCESS);
  // Report names are UTF-8 in plain char on Windows too, while a u8 literal has its own character
  // type, hence the cast for the comparison.
  EXPECT_STREQ(changetocon_report_buffer_name(report.report, 0), reinterpret_cast<const char*>(u8"花样.con"));
#endif
}

TEST(CInterface, OptionsLeaveTablesUnconverted) {
  const Bytes package = Example();
  ReportHolder report;
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "a.001", nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  // The bytes with both tables converted, which is what null options give.
  const std::map<std::string, Bytes> converted = Buffers(report.report);
  // The engine called directly with both conversions off supplies the unconverted bytes; its
  // buffers are read by index below, 7 being the stitch table and 8 the speed table.
  const Report stored = ConvertPackageToBuffers(PackageInMemory{.bytes = package, .name = "a.001"},
                                                ConvertOptions{.convertStitchTable = false, .convertSpeedTable = false});
  ASSERT_EQ(stored.buffers.size(), 9u);
  ASSERT_EQ(stored.buffers[7].name, "a.stp");
  // The stored and converted bytes must differ for this example, otherwise the comparisons below
  // could not tell whether an option had any effect.
  ASSERT_NE(stored.buffers[7].bytes, converted.at("a.stp"));
  ASSERT_NE(stored.buffers[8].bytes, converted.at("a.spd"));

  changetocon_options* options = changetocon_options_new();
  ASSERT_NE(options, nullptr);
  // Just the stitch table is switched off at first: a.stp must change while a.spd stays converted,
  // which shows the two options do not affect each other.
  EXPECT_EQ(changetocon_options_set_stitch_table(options, 0), 0);
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "a.001", options, report.out()),
            CHANGETOCON_SUCCESS);
  std::map<std::string, Bytes> buffers = Buffers(report.report);
  EXPECT_EQ(buffers.at("a.stp"), stored.buffers[7].bytes);
  EXPECT_EQ(buffers.at("a.spd"), converted.at("a.spd"));
  // Set on the same options object, so the earlier setting stays in force and the next call runs
  // with both tables off.
  EXPECT_EQ(changetocon_options_set_speed_table(options, 0), 0);
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "a.001", options, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(Buffers(report.report).at("a.spd"), stored.buffers[8].bytes);
  changetocon_options_free(options);
}

TEST(CInterface, ImageLimitFailsALargerPackage) {
  const Bytes package = Example();
  changetocon_options* options = changetocon_options_new();
  // A limit of 1024 is far too small for this package; the failure must also carry the limit back
  // in its LIMIT field, so a caller can show the value that was exceeded.
  ASSERT_EQ(changetocon_options_set_image_limit(options, 1024), 0);
  ReportHolder report;
  EXPECT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "a.001", options, report.out()),
            CHANGETOCON_FAILED);
  EXPECT_EQ(changetocon_report_error_kind(report.report, 0), CHANGETOCON_ERROR_IMAGE_TOO_LARGE);
  EXPECT_EQ(changetocon_report_error_number(report.report, 0, CHANGETOCON_FIELD_LIMIT), 1024u);
  changetocon_options_free(options);
}

TEST(CInterface, MissingFileCannotOpenWithTheSystemsError) {
  TempDir dir;
  ReportHolder report;
  // The folder exists and the file does not, so the system's answer is ENOENT and not some other
  // failure.
  const std::string missing = PathToUtf8(dir / "missing.001");
  ASSERT_EQ(changetocon_convert_file(missing.c_str(), nullptr, nullptr, report.out()), CHANGETOCON_CANNOT_OPEN);
  EXPECT_EQ(changetocon_report_result(report.report), CHANGETOCON_CANNOT_OPEN);
  ASSERT_EQ(changetocon_report_error_count(report.report), 1u);
  EXPECT_EQ(changetocon_report_error_kind(report.report, 0), CHANGETOCON_ERROR_CANNOT_OPEN);
  // One side is a std::string, so this compares the characters and not two addresses.
  EXPECT_EQ(changetocon_report_error_text(report.report, 0, CHANGETOCON_FIELD_FILE), missing);
  EXPECT_TRUE(changetocon_report_error_has(report.report, 0, CHANGETOCON_FIELD_OS_ERROR));
  // One field read in two ways: as text it gives the symbolic name, as a number the errno value
  // itself.
  EXPECT_STREQ(changetocon_report_error_text(report.report, 0, CHANGETOCON_FIELD_OS_ERROR), "ENOENT");
  EXPECT_EQ(changetocon_report_error_number(report.report, 0, CHANGETOCON_FIELD_OS_ERROR),
            static_cast<uint64_t>(ENOENT));
  // The wording of the reason depends on the system and its language, so the test asks just that
  // there is some.
  EXPECT_STRNE(changetocon_report_error_text(report.report, 0, CHANGETOCON_FIELD_OS_REASON), "");
  // A field its kind does not fill reads as nothing.
  EXPECT_FALSE(changetocon_report_error_has(report.report, 0, CHANGETOCON_FIELD_CUT_SHORT));
  EXPECT_STREQ(changetocon_report_error_text(report.report, 0, CHANGETOCON_FIELD_CUT_SHORT), "");
  // Past the last error the kind is -1 and not 0, because 0 is the number of a real kind,
  // CANNOT_OPEN.
  EXPECT_EQ(changetocon_report_error_kind(report.report, 1), -1);
}

// Damaged packages from memory: each error's kind and the fields it fills.
TEST(CInterface, DamagedPackagesNameTheirKindAndFields) {
  const Bytes example = Example();
  const Bytes notGzip = testing::ToBytes("not a package at all");
  // The first half keeps the gzip header, so the data is recognised as gzip and fails later, when
  // the stream ends too early.
  const Bytes cut(example.begin(), example.begin() + static_cast<std::ptrdiff_t>(example.size() / 2));
  struct Case {
    // Points at the byte vectors above instead of copying them; they outlive the loop.
    const Bytes* bytes;
    int kind;
    changetocon_field field;
    const char* word;  // the field's text
  };
  // The second case expects an empty text although its field is filled: an offset is a number and
  // has no word. This is why a caller should ask the has function whether a field is set, and not
  // judge by an empty text.
  for (const Case& c : {Case{&notGzip, CHANGETOCON_ERROR_NOT_GZIP, CHANGETOCON_FIELD_GZIP_FAULT, "not-gzip-magic"},
                        Case{&cut, CHANGETOCON_ERROR_TRUNCATED_GZIP, CHANGETOCON_FIELD_OFFSET, ""}}) {
    ReportHolder report;
    EXPECT_EQ(changetocon_convert_memory_to_buffers(c.bytes->data(), c.bytes->size(), "x.001", nullptr, report.out()),
              CHANGETOCON_FAILED);
    ASSERT_EQ(changetocon_report_error_count(report.report), 1u);
    EXPECT_EQ(changetocon_report_error_kind(report.report, 0), c.kind) << c.word;
    EXPECT_TRUE(changetocon_report_error_has(report.report, 0, c.field)) << c.word;
    EXPECT_STREQ(changetocon_report_error_text(report.report, 0, c.field), c.word);
    EXPECT_STREQ(changetocon_report_error_text(report.report, 0, CHANGETOCON_FIELD_FILE), "x.001");
    // A failed conversion hands back no partial outputs.
    EXPECT_EQ(changetocon_report_buffer_count(report.report), 0u);
  }
}

TEST(CInterface, WarningsCarryTheirFields) {
  Bytes package = Example();
  // Three bytes after the end of a complete package do not stop the conversion; they are reported
  // as one warning whose COUNT is 3.
  for (char c : std::string("abc")) package.push_back(static_cast<std::uint8_t>(c));
  ReportHolder report;
  ASSERT_EQ(changetocon_convert_memory_to_buffers(package.data(), package.size(), "x.001", nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  ASSERT_EQ(changetocon_report_warning_count(report.report), 1u);
  EXPECT_EQ(changetocon_report_warning_kind(report.report, 0), CHANGETOCON_WARNING_TRAILING_BYTES_IGNORED);
  EXPECT_TRUE(changetocon_report_warning_has(report.report, 0, CHANGETOCON_FIELD_COUNT));
  EXPECT_EQ(changetocon_report_warning_number(report.report, 0, CHANGETOCON_FIELD_COUNT), 3u);
  // A field this kind of warning does not fill reads as absent, as it does for errors.
  EXPECT_FALSE(changetocon_report_warning_has(report.report, 0, CHANGETOCON_FIELD_ROW));
  EXPECT_EQ(changetocon_report_warning_kind(report.report, 1), -1);
}

TEST(CInterface, MembersGiveTheirKindAndNoneWhenIgnored) {
  const Bytes package = Example();
  ReportHolder report;
  ASSERT_EQ(changetocon_list_memory(package.data(), package.size(), "example.001", nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  // Nine members with an output and one ignored; the total is fatal because the indexes below rely
  // on it.
  ASSERT_EQ(changetocon_report_member_count(report.report), 10u);
  // In the order the package stores its members, so the position in this array is the member's
  // index.
  const int kinds[] = {CHANGETOCON_MEMBER_ROW_TABLE,     CHANGETOCON_MEMBER_YARN_CARRIERS, CHANGETOCON_MEMBER_ROW_PARAMETERS,
                       CHANGETOCON_MEMBER_CONTROL_TABLE, CHANGETOCON_MEMBER_PATTERN_IMAGE, CHANGETOCON_MEMBER_SETTINGS,
                       CHANGETOCON_MEMBER_PPP,           CHANGETOCON_MEMBER_STITCH_TABLE,  CHANGETOCON_MEMBER_SPEED_TABLE};
  for (size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(changetocon_report_member_kind(report.report, i), kinds[i]) << changetocon_report_member_name(report.report, i);
  // The same -1 answers three different questions: a member that is ignored, an index past the end
  // and a null report. A caller tells the first two apart by the member count.
  EXPECT_EQ(changetocon_report_member_kind(report.report, 9), -1);  // the readme, ignored
  EXPECT_EQ(changetocon_report_member_kind(report.report, 10), -1);
  EXPECT_EQ(changetocon_report_member_kind(nullptr, 0), -1);
}

TEST(CInterface, ListAndUnpackFromMemory) {
  const Bytes package = Example();
  ReportHolder report;
  ASSERT_EQ(changetocon_list_memory(package.data(), package.size(), "example.001", nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  ASSERT_EQ(changetocon_report_member_count(report.report), 10u);
  EXPECT_STREQ(changetocon_report_member_name(report.report, 0), "example/EXAMPLE.CNT");
  EXPECT_EQ(changetocon_report_member_size(report.report, 0), 1664u);
  // The report gives just the extension here, not a full file name.
  EXPECT_STREQ(changetocon_report_member_output(report.report, 0), ".con");
  // For an ignored member the output is null, not an empty string, although its name can still be
  // read.
  EXPECT_EQ(changetocon_report_member_output(report.report, 9), nullptr);  // the readme, ignored
  EXPECT_EQ(changetocon_report_member_name(report.report, 10), nullptr);

  TempDir dir;
  ASSERT_EQ(changetocon_unpack_memory(package.data(), package.size(), "example.001", PathToUtf8(dir.path()).c_str(),
                                      nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(testing::ReadFile(dir / "example" / "EXAMPLE.SET").size(), 17u);
  EXPECT_TRUE(fs::exists(dir / "KnitCA1.tar"));
  // The 10 members, the ignored readme included, and the tar copy make 11.
  EXPECT_EQ(changetocon_report_written_count(report.report), 11u);

  // Into buffers: the same files by their paths, the tar copy last; nothing written.
  std::map<std::string, Bytes> unpacked;
  // Recursive, unlike FilesIn, because members keep their folders when unpacked, as in
  // example/EXAMPLE.SET.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      // The relative path is written with forward slashes on each system, so the keys match the
      // buffer names on Windows too.
      unpacked[PathToUtf8(entry.path().lexically_relative(dir.path()).generic_u8string())] =
          testing::ReadFile(entry.path());
    }
  }
  // This folder holds nothing but the package, so the listing at the end shows at once whether
  // unpacking into buffers wrote something beside it.
  TempDir elsewhere;
  testing::WriteFile(elsewhere / "example.001", package);
  const std::string path = PathToUtf8(elsewhere / "example.001");
  ASSERT_EQ(changetocon_unpack_file_to_buffers(path.c_str(), nullptr, report.out()), CHANGETOCON_SUCCESS);
  EXPECT_EQ(Buffers(report.report), unpacked);
  // A null name changes nothing here: unpacked files are named by their paths in the package,
  // while converted ones take the package's name.
  ASSERT_EQ(changetocon_unpack_memory_to_buffers(package.data(), package.size(), nullptr, nullptr, report.out()),
            CHANGETOCON_SUCCESS);
  EXPECT_EQ(Buffers(report.report), unpacked);
  EXPECT_STREQ(changetocon_report_buffer_name(report.report, 10), "KnitCA1.tar");
  EXPECT_EQ(testing::NamesIn(elsewhere.path()), std::vector<std::string>{"example.001"});
}

struct Progress {
  std::vector<int> events;
  // The default lets the first run go through to the end.
  int stopAt = -1;  // the event that answers "stop"
};

// A plain function, as the C interface needs; its state travels through the user pointer, which
// must be the address of a Progress for the cast to hold. The return value decides what happens
// next: 0 goes on, anything else asks to stop.
int Record(void* user, int event, uint64_t, uint64_t) {
  auto* progress = static_cast<Progress*>(user);
  progress->events.push_back(event);
  return event == progress->stopAt ? 1 : 0;
}

TEST(CInterface, ProgressReachesTheCallerAndStopsTheWork) {
  TempDir dir;
  const Bytes package = Example();
  changetocon_options* options = changetocon_options_new();
  Progress progress;
  // The callback writes through this address during each conversion that uses these options, so
  // the object has to stay where it is until the last one has ended.
  ASSERT_EQ(changetocon_options_set_progress(options, Record, &progress), 0);
  ReportHolder report;
  ASSERT_EQ(changetocon_convert_memory(package.data(), package.size(), "a.001", PathToUtf8(dir.path()).c_str(), options,
                                       report.out()),
            CHANGETOCON_SUCCESS);
  // Fatal, since the lines below index the first two events and the last.
  ASSERT_GE(progress.events.size(), 3u);
  EXPECT_EQ(progress.events[0], CHANGETOCON_PROGRESS_STARTED);
  EXPECT_EQ(progress.events[1], CHANGETOCON_PROGRESS_OPENED);
  EXPECT_EQ(progress.events.back(), CHANGETOCON_PROGRESS_READ);

  TempDir stopped;
  // Assigning into the same object clears the recorded events and keeps the address registered
  // with the options valid.
  progress = Progress{.stopAt = CHANGETOCON_PROGRESS_READ};
  // READ was the last event of the full run, yet stopping there must still come before the outputs
  // are written, so the folder stays empty.
  EXPECT_EQ(changetocon_convert_memory(package.data(), package.size(), "a.001", PathToUtf8(stopped.path()).c_str(),
                                       options, report.out()),
            CHANGETOCON_CANCELLED);
  EXPECT_EQ(changetocon_report_error_kind(report.report, 0), CHANGETOCON_ERROR_CANCELLED);
  EXPECT_TRUE(testing::NamesIn(stopped.path()).empty());
  changetocon_options_free(options);
}

TEST(CInterface, NullArgumentsAreRefused) {
  // Its own address serves as a value that is not null and is never followed; the refused call
  // must replace it with null, so a caller may free the pointer whatever the result.
  changetocon_report* report = reinterpret_cast<changetocon_report*>(&report);  // not NULL before the call
  EXPECT_EQ(changetocon_convert_file(nullptr, nullptr, nullptr, &report), CHANGETOCON_INVALID_ARGUMENT);
  EXPECT_EQ(report, nullptr);
  // Null data with a size of 1 contradicts itself and is refused as an argument; null with a size
  // of 0, further down, is accepted as an empty package and fails as a conversion.
  EXPECT_EQ(changetocon_convert_memory_to_buffers(nullptr, 1, nullptr, nullptr, &report), CHANGETOCON_INVALID_ARGUMENT);
  EXPECT_EQ(changetocon_list_file(nullptr, nullptr, nullptr), CHANGETOCON_INVALID_ARGUMENT);
  EXPECT_EQ(changetocon_options_set_progress(nullptr, Record, nullptr), CHANGETOCON_INVALID_ARGUMENT);
  // No package in memory is an empty one, and no report wanted is fine.
  EXPECT_EQ(changetocon_list_memory(nullptr, 0, nullptr, nullptr, nullptr), CHANGETOCON_FAILED);
  changetocon_report_free(nullptr);
  changetocon_options_free(nullptr);
  // Accessors take a null report as one with nothing in it: counts are 0, texts are empty strings
  // a caller can print directly, and data is null.
  EXPECT_EQ(changetocon_report_result(nullptr), CHANGETOCON_INVALID_ARGUMENT);
  EXPECT_EQ(changetocon_report_error_count(nullptr), 0u);
  EXPECT_STREQ(changetocon_report_error_text(nullptr, 0, CHANGETOCON_FIELD_FILE), "");
  // The size pointer may be null too when the length is not wanted.
  EXPECT_EQ(changetocon_report_buffer_data(nullptr, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace changetocon
