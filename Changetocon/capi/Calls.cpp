// The C interface's calls: each builds the engine's options, runs one
// engine call and hands its report over. Nothing thrown gets past them.
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "Changetocon/capi/CReport.h"

namespace fs = std::filesystem;
using namespace changetocon;

namespace {

// The engine's options for a call, the progress callback wired to stop the
// work once it returns nonzero.
class CallOptions {
 public:
  // Copies everything the call needs out of `given`, so the engine's callbacks never read the
  // caller's handle again. Null `given` leaves the engine's own defaults; a handle without a
  // callback returns before the hooks are set, so nothing then sets `stop_`.
  explicit CallOptions(const changetocon_options* given) {
    if (given == nullptr) return;
    tables_ = given->tables;
    engine_.imageLimit = given->imageLimit;
    engine_.synchronous = given->synchronous;
    if (given->progress == nullptr) return;
    const changetocon_progress_fn progress = given->progress;
    void* const user = given->user;
    // The C callback has one signature for both kinds of progress: an event comes with two zeros,
    // and only CHANGETOCON_PROGRESS_READ carries counts. The event's path is dropped.
    engine_.progress = [this, progress, user](ProgressEvent event, const fs::path&) {
      Tell(progress(user, EventNumber(event), 0, 0));
    };
    engine_.readProgress = [this, progress, user](std::uint64_t read, std::uint64_t total) {
      Tell(progress(user, CHANGETOCON_PROGRESS_READ, read, total));
    };
    // The two hooks above return nothing to the engine, so a nonzero answer waits in `stop_` until
    // the engine asks here. A stop therefore takes effect at the engine's next question, not
    // inside the callback.
    engine_.cancelRequested = [this] { return stop_; };
  }
  // The hooks stored in `engine_` capture `this`. A copy would carry hooks that still set and read
  // the first object's `stop_`, and would dangle once that object is gone. Deleting the copies
  // also keeps the compiler from adding moves.
  CallOptions(const CallOptions&) = delete;
  CallOptions& operator=(const CallOptions&) = delete;

  const ConvertOptions& tables() const { return tables_; }
  // Hands out a reference into this object, so the object has to outlive the engine call that uses
  // it.
  const EngineOptions& engine() const { return engine_; }

 private:
  static int EventNumber(ProgressEvent event) {
    switch (event) {
      case ProgressEvent::Started: return CHANGETOCON_PROGRESS_STARTED;
      case ProgressEvent::Opened: return CHANGETOCON_PROGRESS_OPENED;
      case ProgressEvent::CannotOpen: return CHANGETOCON_PROGRESS_CANNOT_OPEN;
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // can warn when an enumerator is added without a number here.
    return CHANGETOCON_PROGRESS_STARTED;
  }
  // Once set, the stop stays: answers of 0, 1, 0 still leave `stop_` true.
  void Tell(int answer) {
    if (answer != 0) stop_ = true;
  }

  ConvertOptions tables_;
  EngineOptions engine_;
  bool stop_ = false;
};

// Runs `call` and hands its report to `out`; the result code either way.
template <typename Call>
int Run(changetocon_report** out, Call&& call) noexcept {
  // Cleared before any work, so a caller finds null, not an old pointer, when the call ends in the
  // catch below. `out` itself may be null: the report is then destroyed here and only the code
  // returned.
  if (out != nullptr) *out = nullptr;
  try {
    // Owned here until the very end, so an exception from the call or from the path conversion
    // below frees the half-filled report.
    auto held = std::make_unique<changetocon_report>();
    held->report = call();
    for (const fs::path& path : held->report.written) held->written.push_back(PathToUtf8(path));
    // Read before release(), which leaves `held` null.
    const int code = static_cast<int>(held->report.code);
    if (out != nullptr) *out = held.release();
    return code;
  } catch (...) {
    // Also catches what fails while the options, the paths or the report itself are made. Run is
    // noexcept and its callers are C, so an exception that got past this would end the process.
    return CHANGETOCON_FAILED;
  }
}

// Null means no folder was given. An empty string is not null and still counts as a given folder.
std::optional<fs::path> Folder(const char* utf8) {
  if (utf8 == nullptr) return std::nullopt;
  return PathFromUtf8(utf8);
}

// The span only borrows the caller's bytes, which must stay valid and unchanged until the call
// returns. Null with size 0 makes an empty span.
PackageInMemory Memory(const void* data, std::size_t size, fs::path name) {
  return PackageInMemory{.bytes = std::span(static_cast<const std::uint8_t*>(data), size), .name = std::move(name)};
}
fs::path MemoryName(const char* utf8) { return utf8 == nullptr ? fs::path() : PathFromUtf8(utf8); }

// The calls, once for every spelling of a path. The package and the folder
// come as functions that make them, so that making them (which allocates)
// happens inside Run too.
template <typename Package, typename Directory>
int Convert(Package&& package, Directory&& folder, const changetocon_options* options, changetocon_report** report) {
  // `call` lives in this lambda because the engine's hooks point into it; it goes away only after
  // ConvertPackage has returned its report.
  return Run(report, [&] {
    CallOptions call(options);
    return ConvertPackage(package(), folder(), call.tables(), call.engine());
  });
}
template <typename Package>
int ConvertToBuffers(Package&& package, const changetocon_options* options, changetocon_report** report) {
  return Run(report, [&] {
    CallOptions call(options);
    return ConvertPackageToBuffers(package(), call.tables(), call.engine());
  });
}
template <typename Package, typename Directory>
int Unpack(Package&& package, Directory&& folder, const changetocon_options* options, changetocon_report** report) {
  return Run(report, [&] {
    CallOptions call(options);
    // Unpacking takes no table options, so the stitch and speed table settings of `options` have
    // no effect here; the limits, the synchronous flag and the progress callback still do.
    return UnpackPackage(package(), folder(), call.engine());
  });
}
template <typename Package>
int UnpackToBuffers(Package&& package, const changetocon_options* options, changetocon_report** report) {
  return Run(report, [&] {
    CallOptions call(options);
    return UnpackPackageToBuffers(package(), call.engine());
  });
}
template <typename Package>
int List(Package&& package, const changetocon_options* options, changetocon_report** report) {
  return Run(report, [&] {
    CallOptions call(options);
    // Listing does take the table options, unlike unpacking.
    return ListPackage(package(), call.tables(), call.engine());
  });
}

#ifdef _WIN32
std::optional<fs::path> WideFolder(const wchar_t* wide) {
  if (wide == nullptr) return std::nullopt;
  return fs::path(wide);
}
fs::path WideName(const wchar_t* wide) { return wide == nullptr ? fs::path() : fs::path(wide); }
#endif

// For arguments turned down before Run is entered: it clears the report as Run does, so the caller
// may treat the pointer alike after every failure.
int Refuse(changetocon_report** report) {
  if (report != nullptr) *report = nullptr;
  return CHANGETOCON_INVALID_ARGUMENT;
}

}  // namespace

extern "C" {

const char* changetocon_version_string(void) { return CHANGETOCON_VERSION_STRING; }
int changetocon_version_number(void) { return CHANGETOCON_VERSION_NUMBER; }

// Gives null when memory runs out, since no exception may reach a C caller. The setters refuse
// that null, but the package calls accept it and run with the defaults.
changetocon_options* changetocon_options_new(void) { return new (std::nothrow) changetocon_options; }
// Null is allowed. Each package call copies the settings it needs and keeps none of the handle
// afterwards, so it may be freed once the call has returned, or used for several.
void changetocon_options_free(changetocon_options* options) { delete options; }

// Any nonzero value turns the conversion on, so 2 counts as 1.
int changetocon_options_set_stitch_table(changetocon_options* options, int convert) {
  if (options == nullptr) return CHANGETOCON_INVALID_ARGUMENT;
  options->tables.convertStitchTable = convert != 0;
  return 0;
}
int changetocon_options_set_speed_table(changetocon_options* options, int convert) {
  if (options == nullptr) return CHANGETOCON_INVALID_ARGUMENT;
  options->tables.convertSpeedTable = convert != 0;
  return 0;
}
// Stored as given, zero included; nothing is checked here. Until it is set, the handle holds
// kDefaultImageLimit.
int changetocon_options_set_image_limit(changetocon_options* options, uint64_t bytes) {
  if (options == nullptr) return CHANGETOCON_INVALID_ARGUMENT;
  options->imageLimit = bytes;
  return 0;
}
int changetocon_options_set_synchronous(changetocon_options* options, int synchronous) {
  if (options == nullptr) return CHANGETOCON_INVALID_ARGUMENT;
  options->synchronous = synchronous != 0;
  return 0;
}
int changetocon_options_set_progress(changetocon_options* options, changetocon_progress_fn progress, void* user) {
  if (options == nullptr) return CHANGETOCON_INVALID_ARGUMENT;
  options->progress = progress;
  // A null callback turns progress off and drops `user` with it. Otherwise the pointer is borrowed
  // and passed back untouched, so what it points to must last through every call made with these
  // options.
  options->user = progress == nullptr ? nullptr : user;
  return 0;
}

int changetocon_convert_file(const char* package, const char* output_dir, const changetocon_options* options,
                             changetocon_report** report) {
  // Checked here because the path is later built straight from this pointer. `output_dir` needs no
  // such check: Folder turns null into no folder.
  if (package == nullptr) return Refuse(report);
  return Convert([&] { return PathFromUtf8(package); }, [&] { return Folder(output_dir); }, options, report);
}
int changetocon_convert_memory(const void* data, size_t size, const char* name, const char* output_dir,
                               const changetocon_options* options, changetocon_report** report) {
  // Null is refused only with a size: null and 0 go on as an empty package for the engine to
  // judge, while null and 5 would make a span over memory that is not there.
  if (data == nullptr && size != 0) return Refuse(report);
  return Convert([&] { return Memory(data, size, MemoryName(name)); }, [&] { return Folder(output_dir); }, options,
                 report);
}
int changetocon_convert_file_to_buffers(const char* package, const changetocon_options* options,
                                        changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  // No folder is passed, so the report is the only way to the result; with a null `report` the
  // caller learns just the code.
  return ConvertToBuffers([&] { return PathFromUtf8(package); }, options, report);
}
int changetocon_convert_memory_to_buffers(const void* data, size_t size, const char* name,
                                          const changetocon_options* options, changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  return ConvertToBuffers([&] { return Memory(data, size, MemoryName(name)); }, options, report);
}
int changetocon_unpack_file(const char* package, const char* output_dir, const changetocon_options* options,
                            changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return Unpack([&] { return PathFromUtf8(package); }, [&] { return Folder(output_dir); }, options, report);
}
int changetocon_unpack_memory(const void* data, size_t size, const char* name, const char* output_dir,
                              const changetocon_options* options, changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  // The lambdas capture this function's parameters by reference, which holds because Run calls
  // them before it returns.
  return Unpack([&] { return Memory(data, size, MemoryName(name)); }, [&] { return Folder(output_dir); }, options,
                report);
}
int changetocon_unpack_file_to_buffers(const char* package, const changetocon_options* options,
                                       changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return UnpackToBuffers([&] { return PathFromUtf8(package); }, options, report);
}
int changetocon_unpack_memory_to_buffers(const void* data, size_t size, const char* name,
                                         const changetocon_options* options, changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  return UnpackToBuffers([&] { return Memory(data, size, MemoryName(name)); }, options, report);
}
int changetocon_list_file(const char* package, const changetocon_options* options, changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return List([&] { return PathFromUtf8(package); }, options, report);
}
int changetocon_list_memory(const void* data, size_t size, const char* name, const changetocon_options* options,
                            changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  return List([&] { return Memory(data, size, MemoryName(name)); }, options, report);
}

#ifdef _WIN32
int changetocon_convert_file_w(const wchar_t* package, const wchar_t* output_dir, const changetocon_options* options,
                               changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  // The wide calls differ from the UTF-8 ones only in how paths are made: Windows paths are wide
  // already, so the text is taken as it stands, with no decoding that could fail on an unpaired
  // surrogate.
  return Convert([&] { return fs::path(package); }, [&] { return WideFolder(output_dir); }, options, report);
}
int changetocon_convert_memory_w(const void* data, size_t size, const wchar_t* name, const wchar_t* output_dir,
                                 const changetocon_options* options, changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  // Only the name and the folder are wide; the bytes go through the same Memory as in the UTF-8
  // call, under the same rule for null data.
  return Convert([&] { return Memory(data, size, WideName(name)); }, [&] { return WideFolder(output_dir); }, options,
                 report);
}
int changetocon_convert_file_to_buffers_w(const wchar_t* package, const changetocon_options* options,
                                          changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return ConvertToBuffers([&] { return fs::path(package); }, options, report);
}
int changetocon_unpack_file_w(const wchar_t* package, const wchar_t* output_dir, const changetocon_options* options,
                              changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return Unpack([&] { return fs::path(package); }, [&] { return WideFolder(output_dir); }, options, report);
}
int changetocon_unpack_memory_w(const void* data, size_t size, const wchar_t* name, const wchar_t* output_dir,
                                const changetocon_options* options, changetocon_report** report) {
  if (data == nullptr && size != 0) return Refuse(report);
  return Unpack([&] { return Memory(data, size, WideName(name)); }, [&] { return WideFolder(output_dir); }, options,
                report);
}
int changetocon_unpack_file_to_buffers_w(const wchar_t* package, const changetocon_options* options,
                                         changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  return UnpackToBuffers([&] { return fs::path(package); }, options, report);
}
int changetocon_list_file_w(const wchar_t* package, const changetocon_options* options, changetocon_report** report) {
  if (package == nullptr) return Refuse(report);
  // Shares List with the UTF-8 call, so options, results and failures are handled alike.
  return List([&] { return fs::path(package); }, options, report);
}
#endif

}  // extern "C"
