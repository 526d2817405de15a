// How a folder compares names: ext4 and most Linux folders tell "a.txt"
// from "A.TXT"; FAT, exFAT and NTFS (Windows' folders, and a stick on
// Linux) take them for one file, which a second write then replaces. That
// is the folder's answer, never the build platform's: a FAT stick on Linux
// folds case, a case-sensitive folder on Windows does not. The folder is
// asked once per process by a probe (see FolderNameCase).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace changetocon {

enum class NameCase {
  Sensitive,         // names equal byte for byte only
  AsciiInsensitive,  // A-Z and a-z are one (Linux vfat with UTF-8 names)
  Insensitive,       // letters of every script that has case are one (FAT on Windows, exFAT, NTFS)
};

// The folder's rule, from a probe made once per folder (told by identity)
// for the process: a hidden empty file ".ctc-case-PID-N-é.probe" made and
// removed at once, and the entries its upper-case twins name ("CTC..."
// with 'é' kept and with 'É'). A folder that takes no file is judged by an
// entry of its own with a letter and that entry's case-swapped name; a
// missing folder by the nearest folder above it that exists, whose rule a
// new folder takes. Where nothing tells, Insensitive: a false clash costs
// a warning, a missed one a file.
NameCase FolderNameCase(const std::filesystem::path& requested);

// Makes every folder answer `rule` (nothing: probe again), for tests that
// show what a case-insensitive volume does on any machine.
void SetFolderNameCaseForTesting(std::optional<NameCase> rule);

// `name` with its letters in upper case as `rule` folds them: two names are
// one file in such a folder exactly when their folded forms are equal, as
// far as the table below reaches (ASCII, Latin-1, Latin Extended-A, basic
// Greek and Cyrillic, full-width Latin; no other script, no
// normalization). Bytes that are not UTF-8 are kept as they are.
std::string FoldNameCase(std::string name, NameCase rule);
std::wstring FoldNameCase(std::wstring name, NameCase rule);  // UTF-16 on Windows

}  // namespace changetocon
