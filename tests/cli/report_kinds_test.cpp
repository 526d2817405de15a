// The report's kinds as the engine names them, as the JSON Schema of the
// report allows them (docs/report.schema.json) and as the man page lists
// them: one list, with the same fields for each kind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Changetocon/api/KindNames.h"

namespace changetocon {
namespace {

using nlohmann::json;

// Paths are taken from CHANGETOCON_SOURCE_DIR, so the working directory does not matter. A file
// that cannot be opened leaves the text empty, which fails the expectation with the path, and the
// empty string is still returned.
std::string ReadText(const std::string& path) {
  std::ifstream file(std::string(CHANGETOCON_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

// The `false` makes the parser return a discarded value rather than throw. The failure is recorded
// here, but the value still goes back to the caller, whose first `at` on it then throws.
json Schema() {
  json schema = json::parse(ReadText("docs/report.schema.json"), nullptr, false);
  EXPECT_FALSE(schema.is_discarded());
  return schema;
}

// Tests one bit at a time from bit 0 up, so the names come in bit order: a mask of 5 gives the
// name of bit 0, then that of bit 2.
std::vector<std::string> FieldNames(ReportField fields) {
  std::vector<std::string> names;
  for (int bit = 0; bit < kReportFieldCount; ++bit)
    if (const auto field = static_cast<ReportField>(1u << bit); Holds(fields, field))
      names.emplace_back(FieldName(field));
  return names;
}

// Every kind with its fields, errors or warnings, in the order of their numbers.
template <typename Kind>
std::vector<std::pair<std::string, std::vector<std::string>>> Table(const std::vector<Kind>& kinds) {
  std::vector<std::pair<std::string, std::vector<std::string>>> table;
  for (const Kind kind : kinds) table.emplace_back(KindName(kind), FieldNames(DescribeKind(kind).fields));
  return table;
}

std::vector<std::string> Strings(const std::vector<std::string_view>& words) {
  return std::vector<std::string>(words.begin(), words.end());
}

// `entry` is "error" or "warning"; `common` the keys every entry has.
template <typename Kind>
void ExpectSchemaHolds(const json& schema, const std::string& entry, const std::vector<Kind>& kinds,
                       const std::vector<std::string>& common) {
  const json& definition = schema.at("$defs").at(entry);
  std::vector<std::string> names;
  for (const auto& [name, fields] : Table(kinds)) names.push_back(name);
  // Compared as vectors, so the schema must list the kinds in the engine's order, not merely the
  // same ones.
  EXPECT_EQ(definition.at("properties").at("kind").at("enum").get<std::vector<std::string>>(), names) << entry;
  EXPECT_EQ(definition.at("required").get<std::vector<std::string>>(), common) << entry;
  // One rule for each kind: the fields it requires, and no others.
  std::map<std::string, const json*> rules;
  for (const json& rule : definition.at("allOf")) {
    const std::string kind = rule.at("if").at("properties").at("kind").at("const");
    // The pointer leads into `schema`, which outlives the map. `emplace` keeps the first rule when
    // a kind comes twice, and its `second` is then false.
    EXPECT_TRUE(rules.emplace(kind, &rule.at("then")).second) << entry << " " << kind << " has two rules";
  }
  // Together with the lookup of each kind below, equal counts leave no room for a rule whose kind
  // the engine does not have.
  EXPECT_EQ(rules.size(), kinds.size()) << entry;
  for (const auto& [name, fields] : Table(kinds)) {
    const auto rule = rules.find(name);
    // Guards the dereference below. ASSERT leaves only this function, so the calling test goes on
    // to its next check.
    ASSERT_NE(rule, rules.end()) << entry << " " << name << " has no rule";
    const json& then = *rule->second;
    const std::set<std::string> required = then.at("required").get<std::set<std::string>>();
    EXPECT_EQ(required, std::set<std::string>(fields.begin(), fields.end())) << name;
    // With the four common keys of an error, a kind with one further field of its own must allow
    // exactly five names. Sets make the order in the schema irrelevant here.
    std::set<std::string> allowed(common.begin(), common.end());
    allowed.insert(fields.begin(), fields.end());
    EXPECT_EQ(then.at("propertyNames").at("enum").get<std::set<std::string>>(), allowed) << name;
    for (const std::string& field : fields)
      EXPECT_TRUE(definition.at("properties").contains(field)) << entry << " has no property " << field;
  }
}

TEST(ReportKinds, SchemaAllowsEveryKindWithExactlyItsFields) {
  const json schema = Schema();
  ExpectSchemaHolds(schema, "error", AllErrorKinds(), {"kind", "file", "member", "message"});
  ExpectSchemaHolds(schema, "warning", AllWarningKinds(), {"kind", "file", "member", "row", "message"});
}

// A member's kind in the report is its kind's identifier, in the order of
// the kinds' numbers, or one of the words for a member no kind takes.
TEST(ReportKinds, SchemaAllowsEveryMemberKindByItsIdentifier) {
  std::vector<std::string> kinds;
  for (const MemberKind kind : AllMemberKinds()) kinds.emplace_back(KindName(kind));
  for (const char* untaken : {"sparse file", "unreadable name", "ignored"}) kinds.emplace_back(untaken);
  // The temporary schema lives until the end of the full expression, and `get` copies the words
  // out of it before then.
  EXPECT_EQ(Schema().at("$defs").at("member").at("properties").at("kind").at("enum").get<std::vector<std::string>>(),
            kinds);
}

TEST(ReportKinds, SchemaAllowsTheWordsOfEachEnumeratedField) {
  // Kept in a local because `errors` and `warnings` are references into it.
  const json schema = Schema();
  const json& errors = schema.at("$defs").at("error").at("properties");
  const json& warnings = schema.at("$defs").at("warning").at("properties");
  EXPECT_EQ(errors.at("cutShort").at("enum").get<std::vector<std::string>>(), Strings(AllWords<ArchivePart>()));
  EXPECT_EQ(errors.at("gzipFault").at("enum").get<std::vector<std::string>>(), Strings(AllWords<GzipFault>()));
  EXPECT_EQ(warnings.at("nameFault").at("enum").get<std::vector<std::string>>(), Strings(AllWords<NameFault>()));
  EXPECT_EQ(schema.at("$defs").at("recoveredSet").at("properties").at("kind").at("enum").get<std::vector<std::string>>(),
            Strings(AllWords<RecoveryKind>()));
}

// The man page's entries: "*name* _field_ _field_" lines under ERROR AND WARNING KINDS.
std::map<std::string, std::vector<std::string>> ManPageKinds() {
  const std::string page = ReadText("docs/changetocon.1.scd");
  // The leading newline ties the match to the start of a line.
  const std::size_t start = page.find("\n# ERROR AND WARNING KINDS\n");
  EXPECT_NE(start, std::string::npos);
  // Searching from `start` itself would find this same heading and give an empty section. A "## "
  // subheading does not match, so it stays inside. With no later heading `end` is npos, and the
  // substring runs to the end of the page.
  const std::size_t end = page.find("\n# ", start + 1);
  std::istringstream lines(page.substr(start, end - start));
  std::map<std::string, std::vector<std::string>> kinds;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line[0] != '*') continue;
    const std::size_t close = line.find('*', 1);
    std::vector<std::string> fields;
    std::istringstream words(line.substr(close + 1));
    // Cuts the first and last character: "_offset_" has 8, so 6 are taken from index 1.
    for (std::string word; words >> word;) fields.push_back(word.substr(1, word.size() - 2));  // "_offset_"
    EXPECT_TRUE(kinds.emplace(line.substr(1, close - 1), fields).second) << line << ": listed twice";
  }
  return kinds;
}

TEST(ReportKinds, ManPageListsEveryKindWithItsFields) {
  std::map<std::string, std::vector<std::string>> listed = ManPageKinds();
  auto expectListed = [&listed](const auto& table) {
    for (const auto& [name, fields] : table) {
      const auto found = listed.find(name);
      // Recorded without leaving the loop, so one run reports each missing kind.
      if (found == listed.end()) {
        ADD_FAILURE() << name << " is not in the man page's ERROR AND WARNING KINDS";
        continue;
      }
      EXPECT_EQ(std::set<std::string>(found->second.begin(), found->second.end()),
                std::set<std::string>(fields.begin(), fields.end()))
          << name;
      // Erasing what was matched leaves in `listed` just the names no kind accounts for, so both
      // tables must be checked before the final loop.
      listed.erase(found);
    }
  };
  expectListed(Table(AllErrorKinds()));
  expectListed(Table(AllWarningKinds()));
  for (const auto& [name, fields] : listed) ADD_FAILURE() << "the man page lists " << name << ", which no kind has";
}

}  // namespace
}  // namespace changetocon
