// Unpacks a package from memory into a scratch directory and checks what
// the writer promises: after the call the directory holds exactly the files
// reported as written (none on failure, no temporary ever), every one of
// them directly inside the directory, and nothing appears beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "Changetocon/pipeline/ExtractMembers.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PackageMutator.h"

namespace {

namespace fs = std::filesystem;
using namespace changetocon;
using fuzz::Require;

constexpr std::uint64_t kImageLimit = 8 << 20;

// base/ holds only out/, the directory that receives the members; a member
// that escaped out/ would show up in base/. Kept in memory when /dev/shm is
// there, since every input writes files.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::error_code error;
    fs::path root = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    base_ = root / ("changetocon-fuzz-unpack-" + std::to_string(::getpid()));
    fs::remove_all(base_, error);
    fs::create_directories(base_ / "out");
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  const fs::path& base() const { return base_; }
  fs::path out() const { return base_ / "out"; }

 private:
  fs::path base_;
};

const ScratchDirectory& Scratch() {
  static const ScratchDirectory scratch;
  return scratch;
}

std::set<fs::path> Entries(const fs::path& directory) {
  std::set<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    entries.insert(entry.path().lexically_normal());
  return entries;
}

// Every file under `directory`, in its folders too.
std::set<fs::path> Files(const fs::path& directory) {
  std::set<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
    if (!entry.is_directory()) files.insert(entry.path().lexically_normal());
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ScratchDirectory& scratch = Scratch();
  const fs::path out = scratch.out().lexically_normal();
  MemorySource source(ConstByteSpan(data, size), "fuzz.001");
  Diagnostics diagnostics;
  std::vector<fs::path> written;
  Status status;
  try {
    StagedOutputs outputs(scratch.base() / "fuzz.001");
    status = ExtractMembers(source, kImageLimit, out, outputs, diagnostics);
    if (status.ok()) status = outputs.Commit(written);
  } catch (const std::bad_alloc&) {
    status = Problem{.kind = ErrorKind::OutOfMemory, .file = "fuzz.001"};
  }

  const std::set<fs::path> entries = Entries(out);
  std::set<fs::path> reported;
  for (const fs::path& path : written) {
    reported.insert(path.lexically_normal());
    const fs::path inside = path.lexically_normal().lexically_relative(out);
    Require(!inside.empty() && *inside.begin() != "..", "every file is inside the directory");
  }
  Require(Files(out) == reported, "the directory holds exactly the files reported as written");
  Require(Entries(scratch.base()) == std::set<fs::path>{out}, "nothing is written beside the directory");
  if (status.ok()) {
    Require(!written.empty() && written.back().lexically_normal() == out / kTarCopyName,
            "the tar copy comes last");
  } else {
    Require(!status.problem().file.empty(), "a failure names a file");
  }
  for (const fs::path& path : entries) fs::remove_all(path);
  return 0;
}

#ifdef CHANGETOCON_LIBFUZZER
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  return changetocon::fuzz::MutatePackage(data, size, maxSize, seed);
}
#endif
