// The identifiers of the engine's kinds: one for every enumerator that
// EngineTypes.h declares, well formed, distinct, and never renamed.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Changetocon/api/KindNames.h"

namespace changetocon {
namespace {

// The enumerators of `enum class NAME` in EngineTypes.h, as written there.
std::vector<std::string> EnumeratorsOf(const std::string& name) {
  // The header is read from the source tree when the test runs, so that tree must still be where
  // the build's CHANGETOCON_SOURCE_DIR points. A file that cannot be opened leaves the text empty,
  // and the failed search below reports it under the enum's name.
  std::ifstream file(std::string(CHANGETOCON_SOURCE_DIR) + "/Changetocon/core/EngineTypes.h");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  // The trailing space keeps a name from matching a longer one that begins with it: "ErrorKind "
  // is not found in "enum class ErrorKindSet ". The declaration must therefore have a space right
  // after its name.
  const std::size_t start = source.find("enum class " + name + " ");
  EXPECT_NE(start, std::string::npos) << name;
  // EXPECT_NE records the failure but does not stop the function. Returning here keeps npos out of
  // the position arithmetic below, and the caller's count is then compared with 0.
  if (start == std::string::npos) return {};
  // Searching for the brace from the name onward also passes over an underlying type such as ":
  // int". The body then ends at the first "};" after it: with the brace at 10 and "};" at 13, the
  // length is 13 - 10 - 1 = 2 characters.
  const std::size_t open = source.find('{', start);
  const std::string body = source.substr(open + 1, source.find("};", open) - open - 1);
  // One enumerator a line, the line's first word; comment lines go on a comment.
  static const std::regex enumerator(R"(^\s*([A-Z][A-Za-z0-9]*)\s*(=[^,]*)?,)");
  std::vector<std::string> names;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // At most one name is taken from a line, and only if a comma follows it or its "= value". An
    // enumerator sharing a line with another, or a last one without a comma, would not be counted,
    // so the header has to keep to that layout.
    if (std::regex_search(line, match, enumerator)) names.push_back(match[1]);
  }
  return names;
}

// Serves both errors and warnings, as the overload of KindName is picked by the element type. The
// names are copied into strings so that the two lists can be joined and sorted into one set.
template <typename Kind>
std::vector<std::string> NamesOf(const std::vector<Kind>& kinds) {
  std::vector<std::string> names;
  for (const Kind kind : kinds) names.emplace_back(KindName(kind));
  return names;
}

// A kind added to EngineTypes.h without a name would end the list early
// (the name table also refuses to compile without it).
TEST(KindNames, EveryEnumeratorHasOneInItsOrder) {
  // Only the counts are compared with the header, not the spelling of the enumerators. The order
  // is checked by number further down, for the errors.
  EXPECT_EQ(AllErrorKinds().size(), EnumeratorsOf("ErrorKind").size());
  EXPECT_EQ(AllWarningKinds().size(), EnumeratorsOf("WarningKind").size());
  EXPECT_EQ(AllWords<ArchivePart>().size(), EnumeratorsOf("ArchivePart").size());
  EXPECT_EQ(AllWords<GzipFault>().size(), EnumeratorsOf("GzipFault").size());
  EXPECT_EQ(AllWords<NameFault>().size(), EnumeratorsOf("NameFault").size());
  EXPECT_EQ(AllWords<RecoveryKind>().size(), EnumeratorsOf("RecoveryKind").size());
  // Numbered as the enumerators are: a C interface gives out the same numbers.
  const std::vector<ErrorKind> errors = AllErrorKinds();
  // Position and value must agree from 0 upward without gaps, so a caller may use an error's
  // number as its index in the list.
  for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(errors[i]), i);
  EXPECT_EQ(AllErrorKinds().front(), ErrorKind::CannotOpenPackage);
  EXPECT_EQ(AllWarningKinds().front(), WarningKind::DuplicateMember);
}

TEST(KindNames, AreLowerCaseWordsJoinedByHyphensAndAllDistinct) {
  // regex_match has to cover the whole name: "not-gzip" passes, while "-gzip", "not--gzip",
  // "gzip-" and "gzip2" fail.
  static const std::regex word(R"([a-z]+(-[a-z]+)*)");
  std::vector<std::string> all = NamesOf(AllErrorKinds());
  const std::vector<std::string> warnings = NamesOf(AllWarningKinds());
  all.insert(all.end(), warnings.begin(), warnings.end());
  // These four lists are checked for duplicates one by one, so a word may occur in two of them.
  // Errors and warnings are pooled in one list instead. The braced list compiles only while the
  // four calls return the same type.
  for (const auto& words : {AllWords<ArchivePart>(), AllWords<GzipFault>(), AllWords<NameFault>(),
                            AllWords<RecoveryKind>()}) {
    std::set<std::string_view> distinct(words.begin(), words.end());
    EXPECT_EQ(distinct.size(), words.size());
    for (const std::string_view each : words) EXPECT_TRUE(std::regex_match(std::string(each), word)) << each;
  }
  for (const std::string& name : all) EXPECT_TRUE(std::regex_match(name, word)) << name;
  // An error and a warning never share a name either: a script may look for one in both lists.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

// Released names are never renamed: scripts match them.
TEST(KindNames, ReleasedNamesStayAsTheyAre) {
  // The names are spelled out here rather than taken from the engine, so a rename there makes the
  // comparison fail. A kind with no row is not checked by this test: a newly released name needs
  // its own row.
  const std::vector<std::pair<ErrorKind, std::string_view>> errors = {
      {ErrorKind::CannotOpenPackage, "cannot-open"},    {ErrorKind::ReadFailed, "read-failed"},
      {ErrorKind::EmptyPackage, "empty-package"},       {ErrorKind::NotGzip, "not-gzip"},
      {ErrorKind::TruncatedGzip, "truncated-gzip"},     {ErrorKind::BadGzipChecksum, "bad-gzip-checksum"},
      {ErrorKind::BadGzipLength, "bad-gzip-length"},    {ErrorKind::CorruptGzip, "corrupt-gzip"},
      {ErrorKind::ImageTooLarge, "image-too-large"},    {ErrorKind::TruncatedArchive, "truncated-archive"},
      {ErrorKind::NegativeMemberSize, "negative-member-size"}, {ErrorKind::BadSizeField, "bad-size-field"},
      {ErrorKind::MemberTooShort, "member-too-short"},  {ErrorKind::OutOfMemory, "out-of-memory"},
      {ErrorKind::OutputFailed, "output-failed"},       {ErrorKind::OutputIsPackage, "output-is-package"},
      {ErrorKind::Cancelled, "cancelled"},              {ErrorKind::LinkInTheWay, "link-in-the-way"},
      {ErrorKind::Unexpected, "unexpected"},
      {ErrorKind::LinkTargetsTooLarge, "link-targets-too-large"},
  };
  for (const auto& [kind, name] : errors) EXPECT_EQ(KindName(kind), name);
  const std::vector<std::pair<WarningKind, std::string_view>> warnings = {
      {WarningKind::DuplicateMember, "duplicate-member"},
      {WarningKind::MemberBeforeRowTable, "member-before-row-table"},
      {WarningKind::YarnBlockOutside, "yarn-block-outside"},
      {WarningKind::YarnEntriesTruncated, "yarn-entries-truncated"},
      {WarningKind::YarnEntrySkipped, "yarn-entry-skipped"},
      {WarningKind::ControlBlockOutside, "control-block-outside"},
      {WarningKind::ControlEntriesTruncated, "control-entries-truncated"},
      {WarningKind::UnsafeMemberName, "unsafe-member-name"},
      {WarningKind::MemberNameRefused, "member-name-refused"},
      {WarningKind::MemberNotWritten, "member-not-written"},
      {WarningKind::SparseMemberSkipped, "sparse-member-skipped"},
      {WarningKind::TrailingBytesIgnored, "trailing-bytes-ignored"},
      {WarningKind::TrailingGzipMemberIgnored, "trailing-gzip-member-ignored"},
      {WarningKind::MemberReplaced, "member-replaced"},
      {WarningKind::SecondPackageSkipped, "second-package-skipped"},
      {WarningKind::MemberNameUnreadable, "member-name-unreadable"},
      {WarningKind::LinkTargetMissing, "link-target-missing"},
      {WarningKind::LinkTargetNotWritten, "link-target-not-written"},
      {WarningKind::SymbolicLinkSkipped, "symbolic-link-skipped"},
      {WarningKind::MalformedPaxHeader, "malformed-pax-header"},
  };
  for (const auto& [kind, name] : warnings) EXPECT_EQ(KindName(kind), name);
  // One word of each remaining family is pinned as a sample.
  EXPECT_EQ(WordFor(ArchivePart::MemberData), "member-data");
  EXPECT_EQ(WordFor(GzipFault::DeflateData), "deflate-data");
  EXPECT_EQ(WordFor(NameFault::DeviceName), "device-name");
  EXPECT_EQ(WordFor(RecoveryKind::Completed), "completed");
}

TEST(KindNames, EachFieldIsNamedOnceAndOnlyAlone) {
  std::set<std::string_view> names;
  // Fields are single bits, numbered from 0 without gaps. With a count of 3, the loop would ask
  // for 1, 2 and 4, and the check after it for 8, the first bit that must have no name.
  for (int bit = 0; bit < kReportFieldCount; ++bit) {
    const std::string_view name = FieldName(static_cast<ReportField>(1u << bit));
    // Checked apart from the set's size, since a single empty name would still count as distinct
    // there.
    EXPECT_FALSE(name.empty()) << bit;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kReportFieldCount));
  EXPECT_TRUE(FieldName(static_cast<ReportField>(1u << kReportFieldCount)).empty());
  EXPECT_TRUE(FieldName(ReportField::None).empty());
  // A combination gives an empty name, so a caller printing several fields has to ask for them bit
  // by bit.
  EXPECT_TRUE(FieldName(ReportField::Offset | ReportField::Count).empty());
}

// The fields a kind fills are those its comment in EngineTypes.h names.
TEST(KindNames, KindsFillTheFieldsTheirCommentsName) {
  using F = ReportField;
  // The whole mask is compared, so a field too many fails just as a missing one does.
  EXPECT_EQ(DescribeKind(ErrorKind::TruncatedArchive).fields, F::Offset | F::CutShort);
  EXPECT_EQ(DescribeKind(ErrorKind::MemberTooShort).fields, F::Needed | F::Has);
  EXPECT_EQ(DescribeKind(ErrorKind::CannotOpenPackage).fields, F::OsError);
  EXPECT_EQ(DescribeKind(ErrorKind::EmptyPackage).fields, F::None);
  EXPECT_EQ(DescribeKind(WarningKind::ControlEntriesTruncated).fields, F::Declared | F::Count);
  EXPECT_EQ(DescribeKind(WarningKind::MemberNameRefused).fields, F::NameFault | F::Other | F::Character);
  EXPECT_EQ(DescribeKind(WarningKind::MemberReplaced).fields, F::Other | F::CaseFolded);
}

TEST(ErrnoNames, NameTheSystemsNumbers) {
  EXPECT_EQ(ErrnoName(ENOENT), "ENOENT");
  EXPECT_EQ(ErrnoName(EACCES), "EACCES");
  EXPECT_EQ(ErrnoName(ENOSPC), "ENOSPC");
  EXPECT_EQ(ErrnoName(ELOOP), "ELOOP");
  EXPECT_EQ(ErrnoName(ENAMETOOLONG), "ENAMETOOLONG");
  EXPECT_EQ(ErrnoName(EOPNOTSUPP), "EOPNOTSUPP");  // ENOTSUP too where the two are one number
  // Where both macros are one number, as on Linux, the number alone cannot tell them apart and
  // EAGAIN is the name expected. Elsewhere each has its own.
  EXPECT_EQ(ErrnoName(EWOULDBLOCK), EWOULDBLOCK == EAGAIN ? "EAGAIN" : "EWOULDBLOCK");
  // Zero, negative numbers and ones far beyond the system's range (1 << 20 is 1048576) give an
  // empty name, which callers can test for.
  EXPECT_EQ(ErrnoName(0), "");
  EXPECT_EQ(ErrnoName(-1), "");
  EXPECT_EQ(ErrnoName(1 << 20), "");
}

}  // namespace
}  // namespace changetocon
