// Times, side by side in one process and on the same packages: the whole
// conversion (decompress, walk, convert, write to a temporary directory),
// a bare one-call zlib inflate of the package into a ready buffer (the
// floor: no decoder of this package can beat it with zlib), and zlib fed
// one input byte and one byte of output space per call (the slowest way to
// drive zlib, the ceiling). Stages in between show where time goes: the
// engine's streamed (zlib) and one-call (libdeflate, what conversion uses)
// inflates alone, the converters alone on members already in memory, and
// the conversion in memory without writing. Prints the
// ratios to the floor at the end.
//
// Usage: bench_convert [--packages=DIR] [--sizes=200KB,3MB,200MB] [benchmark flags]
// By default each benchmark runs 5 times in random order and the ratios use
// the fastest run of each: other work on the machine only ever adds time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/api/Changetocon.h"
#include "Changetocon/pipeline/ConvertMembers.h"
#include "Changetocon/core/MemberSlots.h"
#include "Changetocon/core/NativeFile.h"
#include "Changetocon/read/Gunzip.h"
#include "bench/BenchPackages.h"
#include "frontend/HeapTuning.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;
using namespace changetocon;
using changetocon::bench::PackageSize;
using changetocon::bench::WrittenPackage;
using changetocon::testing::Bytes;

namespace {

struct Case {
  PackageSize size;
  WrittenPackage package;
  Bytes compressed;
  MemberSlots members;  // every member stored, none converted
};

// The members as the walk stores them, from an unpacked copy of the package.
MemberSlots StoredMembers(const fs::path& package) {
  testing::TempDir unpacked;
  MemberSlots slots;
  const Report report = UnpackPackage(package, unpacked.path());
  for (const fs::path& file : report.written) {
    const std::optional<Slot> slot = SlotForMemberName(PathToUtf8(file.filename()));
    if (!slot) continue;
    StoreMember(slots, *slot, PathToUtf8(file.filename()), testing::ReadFile(file));
  }
  return slots;
}

// The converters alone, in the driver's order, on members already stored.
void ConvertersOnly(benchmark::State& state, const Case* c) {
  for (auto _ : state) {
    state.PauseTiming();
    MemberSlots slots = c->members;
    Diagnostics diagnostics;
    state.ResumeTiming();
    if (!ConvertMembers(slots, ConvertOptions{}, diagnostics).ok()) {
      state.SkipWithError("a converter failed");
      break;
    }
    state.PauseTiming();
    slots = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

// Writes into an empty directory each time, as compare.sh does: replacing
// earlier outputs would add the removal of the old files to the time.
void Convert(benchmark::State& state, const Case* c, const fs::path* outputDirectory) {
  for (auto _ : state) {
    const Report report = ConvertPackage(c->package.path, *outputDirectory, ConvertOptions{});
    if (!report.ok() || report.written.empty()) {
      state.SkipWithError("the package did not convert");
      break;
    }
    state.PauseTiming();
    for (const fs::path& written : report.written) fs::remove(written);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

// The engine's streamed inflate alone, its output dropped.
void StreamInflate(benchmark::State& state, const Case* c) {
  for (auto _ : state) {
    MemorySource source(c->compressed);
    std::uint64_t length = 0;
    Diagnostics diagnostics;
    const Status status = GunzipStream(
        source, kDefaultImageLimit, [](ConstByteSpan) { return Status::Ok(); }, length, diagnostics);
    if (!status.ok() || length != c->package.tarBytes) {
      state.SkipWithError("inflate failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

// What conversion uses: the package read whole and inflated in one call
// (libdeflate), falling back to the stream; the image dropped.
void OneCallInflate(benchmark::State& state, const Case* c) {
  for (auto _ : state) {
    MemorySource source(c->compressed);
    std::uint64_t length = 0;
    Diagnostics diagnostics;
    Status status;
    if (const std::shared_ptr<LargeBuffer> image = InflatePackageWhole(source, kDefaultWholeInflateLimit)) {
      length = image->size();
    } else {
      status = GunzipStream(source, kDefaultImageLimit, [](ConstByteSpan) { return Status::Ok(); }, length,
                            diagnostics);
    }
    if (!status.ok() || length != c->package.tarBytes) {
      state.SkipWithError("inflate failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

// Decompress, walk and convert in memory, writing nothing.
void ListOnly(benchmark::State& state, const Case* c) {
  for (auto _ : state) {
    const Report listing = ListPackage(c->package.path, ConvertOptions{});
    if (!listing.ok()) {
      state.SkipWithError("the package did not convert");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

// Inflates the package into a buffer already in memory: in one call (the
// floor), or with one byte of input and one byte of output space per call.
void Inflate(benchmark::State& state, const Case* c, Bytes* image, bool bytePerCall) {
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    stream.next_in = const_cast<Bytef*>(c->compressed.data());
    stream.next_out = image->data();
    int rc = Z_OK;
    if (bytePerCall) {
      while (rc == Z_OK && stream.total_out < image->size() && stream.total_in < c->compressed.size()) {
        stream.avail_in = 1;
        stream.avail_out = 1;
        rc = inflate(&stream, Z_NO_FLUSH);
      }
    } else {
      stream.avail_in = static_cast<uInt>(c->compressed.size());
      stream.avail_out = static_cast<uInt>(image->size());
      rc = inflate(&stream, Z_FINISH);
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    benchmark::DoNotOptimize(image->data());
    benchmark::ClobberMemory();
    if (rc != Z_STREAM_END || produced != c->package.tarBytes) {
      state.SkipWithError("inflate failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->package.tarBytes));
}

void InflateFloor(benchmark::State& state, const Case* c, Bytes* image) { Inflate(state, c, image, false); }
void InflateByteLoop(benchmark::State& state, const Case* c, Bytes* image) { Inflate(state, c, image, true); }

// Keeps the fastest and the median time of every benchmark while the
// console shows the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    std::vector<double> runs;
    std::optional<double> min, median;
    double Min() const { return min ? *min : runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double Median() const {
      if (median) return *median;
      if (runs.empty()) return 0;
      std::vector<double> sorted = runs;
      std::sort(sorted.begin(), sorted.end());
      return sorted[sorted.size() / 2];
    }
  };

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      Times& times = times_[run.run_name.function_name];
      if (run.run_type == Run::RT_Iteration) {
        times.runs.push_back(run.GetAdjustedRealTime());
      } else if (run.aggregate_name == "min") {
        times.min = run.GetAdjustedRealTime();
      } else if (run.aggregate_name == "median") {
        times.median = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  const Times* Find(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Times> times_;
};

// Benchmark families, in table order, and what their columns say.
struct Column {
  const char* family;
  const char* heading;
};
constexpr Column kColumns[] = {
    {"inflate", "one-call inflate (floor)"},
    {"stream", "engine's streamed inflate"},
    {"onecall", "engine's one-call inflate"},
    {"converters", "converters alone"},
    {"list", "convert in memory, no writes"},
    {"convert", "whole conversion"},
    {"byteloop", "byte-per-call loop"},
};

std::string Format(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void PrintRatios(const RatioReporter& reporter, const std::vector<std::unique_ptr<Case>>& cases) {
  std::printf("\nTimes in ms, fastest run (median in brackets):\n\n| package | tar | gzip |");
  for (const Column& column : kColumns) std::printf(" %s |", column.heading);
  std::printf("\n|---|---:|---:|");
  for (std::size_t i = 0; i < std::size(kColumns); ++i) std::printf("---:|");
  std::printf("\n");
  for (const auto& c : cases) {
    std::printf("| %s | %.1f MB | %.1f MB |", c->size.label.c_str(), static_cast<double>(c->package.tarBytes) / 1e6,
                static_cast<double>(c->package.packageBytes) / 1e6);
    for (const Column& column : kColumns) {
      const auto* times = reporter.Find(std::string(column.family) + "/" + c->size.label);
      std::printf(" %s |", times == nullptr ? "-"
                                            : (Format("%.3g", times->Min()) + Format(" (%.3g)", times->Median())).c_str());
    }
    std::printf("\n");
  }

  std::printf("\nRatios to the one-call inflate, fastest runs (medians in brackets):\n\n| package |");
  for (const Column& column : kColumns) {
    if (std::string_view(column.family) != "inflate") std::printf(" %s |", column.heading);
  }
  std::printf("\n|---|");
  for (std::size_t i = 1; i < std::size(kColumns); ++i) std::printf("---:|");
  std::printf("\n");
  for (const auto& c : cases) {
    const auto* floor = reporter.Find("inflate/" + c->size.label);
    std::printf("| %s |", c->size.label.c_str());
    for (const Column& column : kColumns) {
      if (std::string_view(column.family) == "inflate") continue;
      const auto* times = reporter.Find(std::string(column.family) + "/" + c->size.label);
      if (times == nullptr || floor == nullptr || floor->Min() <= 0) {
        std::printf(" - |");
        continue;
      }
      std::printf(" %s%s |", Format("%.2f", times->Min() / floor->Min()).c_str(),
                  Format(" (%.2f)", times->Median() / floor->Median()).c_str());
    }
    std::printf("\n");
  }
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  // The heap settings of the command-line tool, which converts package
  // after package as these loops do.
  frontend::KeepFreedMemoryForReuse();
  // Our own flags first; the rest go to the benchmark library, after our defaults.
  std::optional<fs::path> packageDirectory;
  std::vector<std::string> wanted;
  std::vector<std::string> arguments = {argv[0], "--benchmark_repetitions=5",
                                        "--benchmark_enable_random_interleaving=true",
                                        "--benchmark_display_aggregates_only=true"};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--packages=", 0) == 0) {
      packageDirectory = fs::path(argument.substr(11));
    } else if (argument.rfind("--sizes=", 0) == 0) {
      wanted = SplitList(argument.substr(8));
    } else {
      arguments.push_back(argument);
    }
  }

  std::optional<testing::TempDir> scratch;
  if (!packageDirectory) {
    scratch.emplace();
    packageDirectory = scratch->path();
  }
  testing::TempDir output;

  std::vector<std::unique_ptr<Case>> cases;
  std::uint64_t largest = 0;
  for (const PackageSize& size : bench::StandardSizes()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), size.label) == wanted.end()) continue;
    auto c = std::make_unique<Case>();
    c->size = size;
    const fs::path path = *packageDirectory / ("pkg-" + size.label + ".001");
    if (!fs::exists(path)) {
      std::fprintf(stderr, "writing %s\n", path.string().c_str());
      bench::WriteStructuredPackage(path, size.tarBytes);
    }
    c->compressed = testing::ReadFile(path);
    c->package = {path, 0, c->compressed.size()};
    // A package that fails would time an early exit.
    if (const Report listing = ListPackage(path, ConvertOptions{}); !listing.ok()) {
      std::fprintf(stderr, "bench_convert: %s does not convert\n", path.string().c_str());
      return 1;
    }
    // The gzip trailer's ISIZE: the image length modulo 2^32, exact for these sizes.
    c->package.tarBytes = GetLe32(c->compressed, c->compressed.size() - 4);
    c->members = StoredMembers(path);
    largest = std::max(largest, c->package.tarBytes);
    cases.push_back(std::move(c));
  }
  // One ready buffer, touched once, for every inflate: the floor pays no
  // page faults. One byte more than the largest image lets the byte loop
  // reach the gzip trailer before its output is full.
  Bytes image(static_cast<std::size_t>(largest) + 1, 0);

  auto statistic = [](benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  const fs::path outputDirectory = output.path();
  for (const auto& c : cases) {
    const std::string& label = c->size.label;
    statistic(benchmark::RegisterBenchmark(("convert/" + label).c_str(), Convert, c.get(), &outputDirectory));
    statistic(benchmark::RegisterBenchmark(("inflate/" + label).c_str(), InflateFloor, c.get(), &image));
    statistic(benchmark::RegisterBenchmark(("byteloop/" + label).c_str(), InflateByteLoop, c.get(), &image));
    statistic(benchmark::RegisterBenchmark(("stream/" + label).c_str(), StreamInflate, c.get()));
    statistic(benchmark::RegisterBenchmark(("onecall/" + label).c_str(), OneCallInflate, c.get()));
    statistic(benchmark::RegisterBenchmark(("list/" + label).c_str(), ListOnly, c.get()));
    statistic(benchmark::RegisterBenchmark(("converters/" + label).c_str(), ConvertersOnly, c.get()));
  }

  std::vector<char*> argvCopy;
  for (std::string& argument : arguments) argvCopy.push_back(argument.data());
  int count = static_cast<int>(argvCopy.size());
  benchmark::Initialize(&count, argvCopy.data());
  if (benchmark::ReportUnrecognizedArguments(count, argvCopy.data())) return 64;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter, cases);
  benchmark::Shutdown();
  return 0;
}
