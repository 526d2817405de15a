// The C interface's report accessors: indices checked, fields read as the
// kind's description says it fills them, texts handed out as pointers into
// the report.
#include <optional>

#include "Changetocon/api/KindNames.h"
#include "Changetocon/capi/CReport.h"

using namespace changetocon;

namespace {

// A string_view promises no terminating NUL, so the views passed here must cover whole string
// literals for the result to work as a C string. An empty view may hold a null pointer, hence the
// "" in its place.
const char* Text(std::string_view literal) { return literal.empty() ? "" : literal.data(); }

// The report field a C field stands for; nothing for those every problem
// or warning carries (file, member) or that go with another (os_reason).
std::optional<ReportField> FieldFor(changetocon_field field) {
  // Without a default label, a compiler that checks enum switches can point out a newly added
  // field left unmapped. A C caller can also pass a number outside the enumeration; it matches no
  // case and reaches the nullopt below.
  switch (field) {
    case CHANGETOCON_FIELD_OFFSET: return ReportField::Offset;
    case CHANGETOCON_FIELD_LIMIT: return ReportField::Limit;
    case CHANGETOCON_FIELD_NEEDED: return ReportField::Needed;
    case CHANGETOCON_FIELD_HAS: return ReportField::Has;
    case CHANGETOCON_FIELD_CUT_SHORT: return ReportField::CutShort;
    case CHANGETOCON_FIELD_PAX_SIZE: return ReportField::PaxSize;
    case CHANGETOCON_FIELD_GZIP_FAULT: return ReportField::GzipFault;
    case CHANGETOCON_FIELD_ZLIB_REASON: return ReportField::ZlibReason;
    case CHANGETOCON_FIELD_OS_ERROR:
    // The number and the system's words are filled together, so one report field answers for both.
    case CHANGETOCON_FIELD_OS_REASON: return ReportField::OsError;
    case CHANGETOCON_FIELD_COUNT: return ReportField::Count;
    case CHANGETOCON_FIELD_LIST: return ReportField::List;
    case CHANGETOCON_FIELD_LIST_FULL: return ReportField::ListFull;
    case CHANGETOCON_FIELD_DECLARED: return ReportField::Declared;
    case CHANGETOCON_FIELD_OTHER: return ReportField::Other;
    case CHANGETOCON_FIELD_NAME_FAULT: return ReportField::NameFault;
    case CHANGETOCON_FIELD_CHARACTER: return ReportField::Character;
    case CHANGETOCON_FIELD_CASE_FOLDED: return ReportField::CaseFolded;
    case CHANGETOCON_FIELD_FILE:
    case CHANGETOCON_FIELD_MEMBER:
    case CHANGETOCON_FIELD_ROW: break;
  }
  return std::nullopt;
}

// File and member are answered before the kind's set is consulted, since FieldFor has no entry for
// them. A row has none either and comes out false here, which is why the overload of Has for
// warnings deals with it first.
bool Fills(ReportField fields, changetocon_field field) {
  if (field == CHANGETOCON_FIELD_FILE || field == CHANGETOCON_FIELD_MEMBER) return true;
  const std::optional<ReportField> one = FieldFor(field);
  return one && Holds(fields, *one);
}

// The pointer leads into the report's own vector, so it is good only while the report exists. The
// index is unsigned, so the one comparison also covers an empty list: with size 0, index 0 is
// already refused.
const Problem* ErrorAt(const changetocon_report* report, size_t index) {
  if (report == nullptr || index >= report->report.errors.size()) return nullptr;
  return &report->report.errors[index];
}
const Warning* WarningAt(const changetocon_report* report, size_t index) {
  if (report == nullptr || index >= report->report.warnings.size()) return nullptr;
  return &report->report.warnings[index];
}
bool Has(const Problem& problem, changetocon_field field) {
  return Fills(DescribeKind(problem.kind).fields, field);
}
bool Has(const Warning& warning, changetocon_field field) {
  // Whether a row is present depends on the single warning, not on its kind: two warnings of one
  // kind may differ. The number accessor relies on this test before it dereferences the optional.
  if (field == CHANGETOCON_FIELD_ROW) return warning.row.has_value();
  return Fills(DescribeKind(warning.kind).fields, field);
}

// Every int is a value of the kinds' enumerations (their type is int); one
// past the last kind, or a negative one, has no name.
template <typename Kind>
const char* KindNameOf(int number) {
  // The template argument decides which enumeration the number is read in: 0 is "cannot open"
  // among errors but "duplicate member" among warnings. As in Text, data() serves as a C string
  // only if the name is terminated; here an empty name becomes NULL instead of "".
  const std::string_view name = KindName(static_cast<Kind>(number));
  return name.empty() ? nullptr : name.data();
}

// Only the first package is looked at, even when the report holds more. The emptiness test has to
// come first, because front() on an empty vector is undefined.
const MemberListing* MemberAt(const changetocon_report* report, size_t index) {
  if (report == nullptr || report->report.packages.empty()) return nullptr;
  const std::vector<MemberListing>& members = report->report.packages.front().members;
  return index < members.size() ? &members[index] : nullptr;
}

}  // namespace

extern "C" {

const char* changetocon_error_kind_name(int kind) { return KindNameOf<ErrorKind>(kind); }
const char* changetocon_warning_kind_name(int kind) { return KindNameOf<WarningKind>(kind); }

// Deleting NULL does nothing. Afterwards, pointers obtained from the report's strings and buffers
// dangle, so callers must copy what they want to keep.
void changetocon_report_free(changetocon_report* report) { delete report; }
int changetocon_report_result(const changetocon_report* report) {
  return report == nullptr ? CHANGETOCON_INVALID_ARGUMENT : static_cast<int>(report->report.code);
}

size_t changetocon_report_error_count(const changetocon_report* report) {
  return report == nullptr ? 0 : report->report.errors.size();
}
int changetocon_report_error_kind(const changetocon_report* report, size_t index) {
  const Problem* problem = ErrorAt(report, index);
  // The internal enumeration's value goes out unchanged, so its numbering must stay equal to the C
  // header's. Kinds start at 0, which leaves -1 free for "no such error".
  return problem == nullptr ? -1 : static_cast<int>(problem->kind);
}
int changetocon_report_error_has(const changetocon_report* report, size_t index, changetocon_field field) {
  const Problem* problem = ErrorAt(report, index);
  return problem != nullptr && Has(*problem, field);
}
uint64_t changetocon_report_error_number(const changetocon_report* report, size_t index, changetocon_field field) {
  const Problem* p = ErrorAt(report, index);
  // A returned 0 is ambiguous: an offset of 0 and a field the kind doesn't fill look the same.
  // Callers that need the difference ask changetocon_report_error_has first.
  if (p == nullptr || !Has(*p, field)) return 0;
  switch (field) {
    case CHANGETOCON_FIELD_OFFSET: return p->offset;
    case CHANGETOCON_FIELD_LIMIT: return p->limit;
    case CHANGETOCON_FIELD_NEEDED: return p->needed;
    case CHANGETOCON_FIELD_HAS: return p->has;
    case CHANGETOCON_FIELD_CUT_SHORT: return static_cast<uint64_t>(p->cutShort);
    case CHANGETOCON_FIELD_GZIP_FAULT: return static_cast<uint64_t>(p->gzipFault);
    case CHANGETOCON_FIELD_OS_ERROR: return static_cast<uint64_t>(p->osError);
    // Passing Has doesn't mean a field has a number. The file name, for instance, is present for
    // each error but is text only, so it ends here as 0.
    default: return 0;
  }
}
const char* changetocon_report_error_text(const changetocon_report* report, size_t index, changetocon_field field) {
  const Problem* p = ErrorAt(report, index);
  // Missing errors and unfilled fields give "", so the result can be printed without a NULL check.
  if (p == nullptr || !Has(*p, field)) return "";
  switch (field) {
    case CHANGETOCON_FIELD_FILE: return p->file.c_str();
    case CHANGETOCON_FIELD_MEMBER: return p->member.c_str();
    // Enumerated fields are stored as values, not text; their words come from literals rather than
    // from the report's strings.
    case CHANGETOCON_FIELD_CUT_SHORT: return Text(WordFor(p->cutShort));
    case CHANGETOCON_FIELD_PAX_SIZE: return p->paxSize.c_str();
    case CHANGETOCON_FIELD_GZIP_FAULT: return Text(WordFor(p->gzipFault));
    case CHANGETOCON_FIELD_ZLIB_REASON: return p->zlibReason.c_str();
    case CHANGETOCON_FIELD_OS_ERROR: return Text(ErrnoName(p->osError));
    case CHANGETOCON_FIELD_OS_REASON: return p->osReason.c_str();
    default: return "";
  }
}

size_t changetocon_report_warning_count(const changetocon_report* report) {
  return report == nullptr ? 0 : report->report.warnings.size();
}
int changetocon_report_warning_kind(const changetocon_report* report, size_t index) {
  const Warning* warning = WarningAt(report, index);
  return warning == nullptr ? -1 : static_cast<int>(warning->kind);
}
int changetocon_report_warning_has(const changetocon_report* report, size_t index, changetocon_field field) {
  const Warning* warning = WarningAt(report, index);
  return warning != nullptr && Has(*warning, field);
}
uint64_t changetocon_report_warning_number(const changetocon_report* report, size_t index, changetocon_field field) {
  const Warning* w = WarningAt(report, index);
  if (w == nullptr || !Has(*w, field)) return 0;
  switch (field) {
    // Dereferencing is defined here because Has lets a row through only when the optional holds a
    // value.
    case CHANGETOCON_FIELD_ROW: return *w->row;
    case CHANGETOCON_FIELD_OFFSET: return w->offset;
    case CHANGETOCON_FIELD_COUNT: return w->count;
    case CHANGETOCON_FIELD_LIST: return w->list;
    case CHANGETOCON_FIELD_LIST_FULL: return w->listFull ? 1 : 0;
    case CHANGETOCON_FIELD_DECLARED: return w->declared;
    case CHANGETOCON_FIELD_NAME_FAULT: return static_cast<uint64_t>(w->nameFault);
    case CHANGETOCON_FIELD_CHARACTER: return w->character;
    case CHANGETOCON_FIELD_CASE_FOLDED: return w->caseFolded ? 1 : 0;
    case CHANGETOCON_FIELD_OS_ERROR: return static_cast<uint64_t>(w->osError);
    default: return 0;
  }
}
const char* changetocon_report_warning_text(const changetocon_report* report, size_t index, changetocon_field field) {
  const Warning* w = WarningAt(report, index);
  if (w == nullptr || !Has(*w, field)) return "";
  switch (field) {
    case CHANGETOCON_FIELD_FILE: return w->file.c_str();
    case CHANGETOCON_FIELD_MEMBER: return w->member.c_str();
    case CHANGETOCON_FIELD_OTHER: return w->other.c_str();
    case CHANGETOCON_FIELD_NAME_FAULT: return Text(WordFor(w->nameFault));
    case CHANGETOCON_FIELD_OS_ERROR: return Text(ErrnoName(w->osError));
    case CHANGETOCON_FIELD_OS_REASON: return w->osReason.c_str();
    // Fields that are numbers only, such as a count, pass the check above when the kind fills
    // them, and still read as "".
    default: return "";
  }
}

size_t changetocon_report_written_count(const changetocon_report* report) {
  return report == nullptr ? 0 : report->written.size();
}
const char* changetocon_report_written(const changetocon_report* report, size_t index) {
  // The written paths sit in the C wrapper itself, beside the inner report that holds errors and
  // warnings. Past the end the answer is NULL, not the "" of the text accessors.
  if (report == nullptr || index >= report->written.size()) return nullptr;
  return report->written[index].c_str();
}

size_t changetocon_report_buffer_count(const changetocon_report* report) {
  return report == nullptr ? 0 : report->report.buffers.size();
}
const char* changetocon_report_buffer_name(const changetocon_report* report, size_t index) {
  if (report == nullptr || index >= report->report.buffers.size()) return nullptr;
  return report->report.buffers[index].name.c_str();
}
const unsigned char* changetocon_report_buffer_data(const changetocon_report* report, size_t index, size_t* size) {
  // Cleared before the checks so that a failed lookup never leaves the caller's old value: with
  // three buffers, index 3 yields NULL and a size of 0.
  if (size != nullptr) *size = 0;
  if (report == nullptr || index >= report->report.buffers.size()) return nullptr;
  const std::vector<std::uint8_t>& bytes = report->report.buffers[index].bytes;
  if (size != nullptr) *size = bytes.size();
  // A buffer of no bytes still gets a pointer, so that NULL means "no such buffer".
  static const unsigned char kNone = 0;
  // data() of an empty vector may be null, so a static byte stands in. It outlives the call, but
  // the size reported with it is 0, so there is nothing to read.
  return bytes.empty() ? &kNone : bytes.data();
}

size_t changetocon_report_member_count(const changetocon_report* report) {
  // Counts the same package that MemberAt indexes, so an index below this count finds a member and
  // any other finds none. The two must change together.
  if (report == nullptr || report->report.packages.empty()) return 0;
  return report->report.packages.front().members.size();
}
const char* changetocon_report_member_name(const changetocon_report* report, size_t index) {
  const MemberListing* member = MemberAt(report, index);
  return member == nullptr ? nullptr : member->name.c_str();
}
uint64_t changetocon_report_member_size(const changetocon_report* report, size_t index) {
  const MemberListing* member = MemberAt(report, index);
  // An empty member and a missing one both give 0; the name accessor, NULL only for the missing
  // one, tells them apart.
  return member == nullptr ? 0 : member->size;
}
const char* changetocon_report_member_output(const changetocon_report* report, size_t index) {
  const MemberListing* member = MemberAt(report, index);
  // The null test must stay first, as the second operand reads through the pointer. NULL covers
  // both a missing member and one that makes no output.
  return member == nullptr || !member->outputExtension ? nullptr : member->outputExtension->c_str();
}
int changetocon_report_member_kind(const changetocon_report* report, size_t index) {
  const MemberListing* member = MemberAt(report, index);
  // Kind 0 is a real kind, the row table, so "none" has to be -1 rather than 0.
  return member == nullptr || !member->kind ? -1 : static_cast<int>(*member->kind);
}
const char* changetocon_member_kind_name(int kind) { return KindNameOf<MemberKind>(kind); }

}  // extern "C"
