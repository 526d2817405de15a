#include "Changetocon/write/FolderCase.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "Changetocon/core/FileIdentity.h"
#include "Changetocon/core/PathText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace changetocon {

namespace fs = std::filesystem;

namespace {

// Latin Extended-A (U+0100..U+017E): pairs, the capital first, but for
// three runs where the capital is odd; İ ı ĸ ŉ ſ have no partner.
char32_t UpperCaseLatinExtendedA(char32_t c) {
  if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
  const bool capitalOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  const bool odd = (c & 1) != 0;
  return odd == capitalOdd ? c : c - 1;
}

// Simple upper-case mappings, one code point to one, that the up-case
// tables of exFAT and NTFS and Windows' own comparison agree on. Letters
// whose mapping differs between them (dotless i, long s, final sigma, the
// Kelvin sign) are left alone: each is its own name.
char32_t UpperCase(char32_t c, NameCase rule) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (rule != NameCase::Insensitive || c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ but ÷
  if (c == 0xFF) return 0x178;                                // ÿ
  if (c >= 0x100 && c <= 0x17E) return UpperCaseLatinExtendedA(c);
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 0x20;  // α..ϋ but ς
  if (c == 0x3AC) return 0x386;                                  // ά
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;                 // έ ή ί
  if (c == 0x3CC) return 0x38C;                                  // ό
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;                 // ύ ώ
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                 // а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                 // ѐ..џ
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;               // full-width a..z
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::optional<NameCase>& ForcedRule() {
  static std::optional<NameCase> rule;
  return rule;
}

// The probe's name, lower case, and its two upper-case twins: 'é' kept,
// and 'é' as 'É' too. Unique to this process and call.
struct ProbeNames {
  fs::path probe, asciiTwin, fullTwin;
};

ProbeNames MakeProbeNames(bool withAccent) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const std::string process = std::to_string(GetCurrentProcessId());
#else
  const std::string process = std::to_string(getpid());
#endif
  const std::string middle = process + "-" + std::to_string(counter++);
  const std::string accent = withAccent ? "-\xC3\xA9" : "";      // é
  const std::string accentUp = withAccent ? "-\xC3\x89" : "";    // É
  auto path = [](const std::string& utf8) { return PathFromUtf8(utf8); };
  return {path(".ctc-case-" + middle + accent + ".probe"), path(".CTC-CASE-" + middle + accent + ".PROBE"),
          path(".CTC-CASE-" + middle + accentUp + ".PROBE")};
}

// Makes an empty file that did not exist; false when the folder takes none.
bool CreateNewFile(const fs::path& path) {
#ifdef _WIN32
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
#else
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
#endif
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Probes by a file of our own; nothing when the folder takes no new file.
// Its twins are told by their names alone: no other file has them, and
// FUSE volumes (fusefat) give each spelling of one file its own inode
// number, so identities cannot tell.
std::optional<NameCase> ProbeByNewFile(const fs::path& folder) {
  for (const bool withAccent : {true, false}) {
    const ProbeNames names = MakeProbeNames(withAccent);
    const fs::path probe = folder / names.probe;
    // A volume whose names cannot hold 'é' (fusefat, a FAT stick mounted
    // with a one-byte character set) is asked with ASCII letters alone.
    if (!CreateNewFile(probe)) continue;
    NameCase rule = NameCase::Sensitive;
    if (withAccent && Exists(folder / names.fullTwin)) rule = NameCase::Insensitive;
    else if (Exists(folder / names.asciiTwin)) rule = withAccent ? NameCase::AsciiInsensitive : NameCase::Insensitive;
    std::error_code error;
    fs::remove(probe, error);
    return rule;
  }
  return std::nullopt;
}

// Probes by an entry of the folder's own with an ASCII letter, for a folder
// that takes no new file (read-only, full): its case-swapped name reaches a
// file, and the folder lists no entry of that name.
std::optional<NameCase> ProbeByEntry(const fs::path& folder) {
  std::error_code error;
  std::set<fs::path::string_type> listed;
  for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
       entries.increment(error))
    listed.insert(entries->path().filename().native());
  if (error) return std::nullopt;
  for (const fs::path::string_type& name : listed) {
    fs::path::string_type swapped = name;
    bool changed = false;
    for (auto& c : swapped) {
      if (c >= 'a' && c <= 'z') c = static_cast<fs::path::value_type>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<fs::path::value_type>(c - 'A' + 'a');
      else continue;
      changed = true;
    }
    if (!changed) continue;
    // ASCII is folded; the rest is not known, and folding it costs at most
    // a warning.
    return !listed.contains(swapped) && Exists(folder / fs::path(swapped)) ? NameCase::Insensitive : NameCase::Sensitive;
  }
  return std::nullopt;
}

fs::path NearestExistingFolder(fs::path folder) {
  std::error_code error;
  if (folder.empty()) folder = ".";
  folder = fs::absolute(folder, error);
  while (!fs::is_directory(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace

NameCase FolderNameCase(const fs::path& requested) {
  if (const std::optional<NameCase> forced = ForcedRule()) return *forced;
  const fs::path folder = NearestExistingFolder(requested);
  // Told by identity, so that two paths to one folder share an answer and a
  // new volume at an old path (another stick) is asked again.
  const std::optional<std::string> identity = FileKey(folder);
  // The library's generic_string() throws on a name that is not UTF-16 (a lone surrogate).
  const std::string key = identity ? "?" + *identity : PathToUtf8(folder.generic_string<fs::path::value_type>());
  static std::mutex mutex;
  static std::map<std::string, NameCase> known;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = known.find(key); found != known.end()) return found->second;
  }
  std::optional<NameCase> rule = ProbeByNewFile(folder);
  if (!rule) rule = ProbeByEntry(folder);
  if (!rule) rule = NameCase::Insensitive;
  const std::lock_guard<std::mutex> lock(mutex);
  return known.try_emplace(key, *rule).first->second;
}

void SetFolderNameCaseForTesting(std::optional<NameCase> rule) { ForcedRule() = rule; }

std::string FoldNameCase(std::string name, NameCase rule) {
  if (rule == NameCase::Sensitive) return name;
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    char32_t c = lead;
    std::size_t length = 1;
    // Two- and three-byte sequences, well formed; the table reaches no
    // further, and every other byte is copied as it is.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < name.size() && Continuation(name[i + 1])) {
      c = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(name[i + 1]) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < name.size() && Continuation(name[i + 1]) &&
               Continuation(name[i + 2])) {
      c = (char32_t{lead} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(name[i + 1])} & 0x3F) << 6 |
          (static_cast<unsigned char>(name[i + 2]) & 0x3F);
      length = 3;
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) length = 1;  // overlong, or a surrogate: kept
    }
    if (length == 1 && lead >= 0x80) {
      folded += name[i];
    } else {
      AppendUtf8(folded, UpperCase(c, rule));
    }
    i += length;
  }
  return folded;
}

std::wstring FoldNameCase(std::wstring name, NameCase rule) {
  if (rule == NameCase::Sensitive) return name;
  for (wchar_t& c : name) {
    const auto unit = static_cast<char32_t>(c);
    if (unit < 0xD800 || (unit > 0xDFFF && unit <= 0xFFFF)) c = static_cast<wchar_t>(UpperCase(unit, rule));
  }
  return name;
}

}  // namespace changetocon
