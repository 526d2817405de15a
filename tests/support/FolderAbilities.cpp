/*
 * Tries file-system operations in a given folder and words each failure as a sentence, with an
 * empty optional meaning that the folder can do it. Every check works inside its own Probe, a
 * scratch subfolder that the Probe's destructor removes on whichever return is taken. Calls that
 * report an error go through Failed; where a driver may report success and yet do nothing, the
 * check also reads the result back.
 */
#include "tests/support/FolderAbilities.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#endif

#include <system_error>

#include "tests/support/PackageBuilder.h"

namespace changetocon::testing {

namespace fs = std::filesystem;

namespace {

// A name no test uses, removed with what it holds when the probe ends.
class Probe {
 public:
  // An existing folder of this name is reused without error; other failures, such as a missing
  // parent, throw.
  explicit Probe(const fs::path& folder) : path_(folder / ".folder-ability-probe") { fs::create_directory(path_); }
  ~Probe() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::optional<std::string> Failed(const char* what, const std::error_code& error) {
  if (!error) return std::nullopt;
  return std::string(what) + " fails in this folder: " + error.message();
}

}  // namespace

std::optional<std::string> CannotMakeSymlinks(const fs::path& folder) {
  const Probe probe(folder);
  std::error_code error;
  fs::create_symlink("target", probe / "link", error);
  return Failed("a symbolic link", error);
}

std::optional<std::string> CannotMakeHardLinks(const fs::path& folder) {
  const Probe probe(folder);
  WriteFile(probe / "file", {});
  std::error_code error;
  fs::create_hard_link(probe / "file", probe / "link", error);
  return Failed("a hard link", error);
}

std::optional<std::string> CannotTakeName(const fs::path& folder, const fs::path& name) {
  const Probe probe(folder);
  std::error_code error;
  fs::create_directory(probe / name, error);
  // A driver may accept a name yet not find it again, so success is confirmed by a lookup. exists
  // answers false with a clear error for a missing name, hence the error set by hand.
  if (!error && !fs::exists(probe / name, error)) error = std::make_error_code(std::errc::no_such_file_or_directory);
  return Failed(("the name " + name.string()).c_str(), error);
}

#ifndef _WIN32

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::optional<std::string> CannotSwapNames(const fs::path& folder) {
  const Probe probe(folder);
  // An exchange needs both names to exist already.
  WriteFile(probe / "a", {});
  WriteFile(probe / "b", {});
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, (probe / "a").c_str(), AT_FDCWD, (probe / "b").c_str(), RENAME_EXCHANGE) == 0) return std::nullopt;
  return std::string("swapping two names fails in this folder: ") + std::strerror(errno);
#else
  return std::string("no swapping of names on this system");
#endif
}

std::optional<std::string> CannotKeepModes(const fs::path& folder) {
  const Probe probe(folder);
  const fs::path file = probe / "file";
  // The umask belongs to the whole process, so it is put back right after the open. With 027, a
  // request for 0666 must give 0640.
  const mode_t saved = ::umask(027);
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
  ::umask(saved);
  if (fd < 0) return Failed("a new file", std::error_code(errno, std::generic_category()));
  struct stat st {};
  ::fstat(fd, &st);
  const mode_t created = st.st_mode & 07777;
  // 0604 differs from the 0640 of creation, so a driver that ignores the change shows when the
  // mode is read back.
  const int changed = ::fchmod(fd, 0604);
  // Kept now because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (created != 0640) return "a new file in this folder gets mode " + Octal(created) + " whatever the umask";
  if (changed != 0) return Failed("fchmod", std::error_code(error, std::generic_category()));
  ::stat(file.c_str(), &st);
  if ((st.st_mode & 07777) != 0604) return "a mode set in this folder reads back as " + Octal(st.st_mode & 07777);
  return std::nullopt;
}

std::optional<std::string> CannotKeepOwners(const fs::path& folder) {
  const Probe probe(folder);
  const fs::path file = probe / "file";
  WriteFile(file, {});
  // A process without the privilege to give files away is refused here too, and that counts as
  // cannot.
  if (::chown(file.c_str(), 1234, 5678) != 0) return Failed("chown", std::error_code(errno, std::generic_category()));
  struct stat st {};
  ::stat(file.c_str(), &st);
  if (st.st_uid != 1234 || st.st_gid != 5678) return std::string("an owner given in this folder does not read back");
  return std::nullopt;
}

std::optional<std::string> CannotRenameOverAtOnce(const fs::path& folder) {
  const Probe probe(folder);
  const fs::path name = probe / "name";
  WriteFile(name, {});
  const pid_t renamer = ::fork();
  if (renamer < 0) return std::nullopt;  // nothing tried: the test runs as it would
  if (renamer == 0) {
    // Replaces the name until killed, as a writer placing its outputs does.
    const fs::path temporary = probe / "temporary";
    // The child leaves this loop only by SIGKILL, so it never runs ~Probe or returns into the
    // test.
    for (;;) {
      const int fd = ::open(temporary.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
      ::rename(temporary.c_str(), name.c_str());
    }
  }
  // One ENOENT settles the answer; 300 ms without one counts as able. The child is killed and
  // reaped before the Probe goes, or it could recreate files during the removal.
  bool missing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  struct stat st {};
  while (!missing && std::chrono::steady_clock::now() < deadline) missing = ::lstat(name.c_str(), &st) != 0 && errno == ENOENT;
  ::kill(renamer, SIGKILL);
  ::waitpid(renamer, nullptr, 0);
  if (missing) return std::string("a name replaced by rename is missing for a moment in this folder");
  return std::nullopt;
}

#endif

}  // namespace changetocon::testing
