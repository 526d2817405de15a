// Outputs under kills and races. A run is killed at each step of putting
// its outputs in place in turn: every output is then its old content or its
// new one, none is missing, and the next run succeeds and leaves no
// temporary behind. Two processes converting one package at once both
// succeed, and a reader beside them never finds an output missing or
// partial.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/write/OutputWriter.h"
#include "tests/support/FolderAbilities.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

// A conversion of the members every package has, without the optional tables.
constexpr ConvertOptions kNoTables{.convertStitchTable = false, .convertSpeedTable = false};

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Every entry under `root`, by relative name; files with their contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      const Bytes bytes = testing::ReadFile(entry.path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

struct Scenario {
  const char* what;
  std::vector<testing::Member> members;
  std::map<std::string, std::string> earlier;  // outputs there before the run
  std::map<std::string, std::string> outputs;  // every output the run writes, with its new content
  bool unpack;
};

Report DoRun(const Scenario& run, const fs::path& dir) {
  return run.unpack ? UnpackPackage(dir / "abc.001", std::nullopt) : ConvertPackage(dir / "abc.001", std::nullopt, kNoTables);
}

// Runs `run` in a child killed at its `step`th commit step; false when
// the run ended before reaching it.
bool KilledAt(const Scenario& run, const fs::path& dir, int step) {
  const pid_t child = ::fork();
  if (child == 0) {
    int seen = 0;
    SetCommitStepHookForTesting([&](std::string_view) {
      if (++seen == step) ::raise(SIGKILL);
    });
    ::_exit(DoRun(run, dir).ok() ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed at step " << step;
  return false;
}

TEST(CrashConsistency, KilledAtEachCommitStepEveryOutputIsOldOrNew) {
  const Bytes stitch(100, 's');
  const std::vector<Scenario> runs = {
      {"convert", {{"a.YAR", ToBytes("yarn")}, {"a.SET", ToBytes("set")}, {"a.PRM", ToBytes("prm")},
                   {"a.ppp", ToBytes("ppp")}, {"KNIT_DUMU_PARA.p", ToBytes("stp")}, {"KNIT_SPEED_PARA.p", ToBytes("spd")}},
       {{"abc.yar", "old yarn"}, {"abc.prm", "old prm"}, {"abc.spd", "old spd"}},
       {{"abc.yar", "yarn"}, {"abc.set", "set"}, {"abc.prm", "prm"}, {"abc.ppp", "ppp"}, {"abc.stp", "stp"}, {"abc.spd", "spd"}},
       false},
      {"unpack into folders", {{"d/one.txt", ToBytes("one")}, {"d/e/two.txt", ToBytes("two")}, {"three.txt", ToBytes("three")}},
       {{"three.txt", "old three"}, {"d/one.txt", "old one"}},
       {{"d/one.txt", "one"}, {"d/e/two.txt", "two"}, {"three.txt", "three"}},
       true},
  };
  for (const Scenario& run : runs) {
    int steps = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(run.what) + ", killed at step " + std::to_string(step));
      TempDir dir;
      const Bytes package = testing::BuildPackage(run.members);
      testing::WriteFile(dir / "abc.001", package);
      for (const auto& [name, text] : run.earlier) {
        fs::create_directories((dir / name).parent_path());
        testing::WriteFile(dir / name, ToBytes(text));
      }
      if (!KilledAt(run, dir.path(), step)) break;
      steps = step;
      for (const auto& [name, text] : run.outputs) {
        const auto earlier = run.earlier.find(name);
        if (earlier == run.earlier.end() && !fs::exists(dir / name)) continue;  // not yet placed
        ASSERT_TRUE(fs::exists(dir / name)) << name << " is missing";
        const Bytes now = testing::ReadFile(dir / name);
        const std::string content(now.begin(), now.end());
        EXPECT_TRUE(content == text || (earlier != run.earlier.end() && content == earlier->second))
            << name << " holds " << content;
      }
      // The next run succeeds and leaves only the package and the outputs.
      const Report again = DoRun(run, dir.path());
      ASSERT_TRUE(again.ok());
      std::map<std::string, std::string> expected = run.outputs;
      expected["abc.001"] = std::string(package.begin(), package.end());
      for (auto it = Tree(dir.path()); const auto& [name, content] : it) {
        if (content == "/" || name == "KnitCA1.tar") continue;
        EXPECT_TRUE(expected.count(name)) << "left behind: " << name;
      }
      for (const auto& [name, text] : run.outputs) EXPECT_EQ(testing::ReadFile(dir / name), ToBytes(text)) << name;
    }
    // Each output is written, kept, placed and cleaned: many steps, all tried.
    EXPECT_GE(steps, static_cast<int>(run.outputs.size() * 2)) << run.what;
  }
}

TEST(Races, TwoRunsOnOnePackageBothSucceedAndReadersNeverSeeAPartialOutput) {
  TempDir dir;
  if (auto why = testing::CannotRenameOverAtOnce(dir.path())) GTEST_SKIP() << *why;
  Bytes big(300 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"a.SET", big}, {"a.ppp", ToBytes("ppp")},
                                                             {"a.YAR", ToBytes("yarn")}}));
  ASSERT_TRUE(ConvertPackage(dir / "abc.001", std::nullopt, kNoTables).ok());
  const std::map<std::string, Bytes> expected = {
      {"abc.set", big}, {"abc.ppp", ToBytes("ppp")}, {"abc.yar", ToBytes("yarn")}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);

  auto spawn = [&](bool writer) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    int failures = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (writer) {
        const Report report = ConvertPackage(dir / "abc.001", std::nullopt, kNoTables);
        if (!report.ok()) {
          ++failures;
          std::fprintf(stderr, "run failed: %s\n", report.errors.empty() ? "" : report.errors[0].osReason.c_str());
        }
      } else {
        for (const auto& [name, bytes] : expected) {
          std::error_code error;
          if (!fs::exists(dir / name, error) || testing::ReadFile(dir / name) != bytes) {
            ++failures;
            std::fprintf(stderr, "%s missing or partial\n", name.c_str());
          }
        }
      }
    }
    ::_exit(failures == 0 ? 0 : 1);
  };
  const pid_t children[] = {spawn(true), spawn(true), spawn(false)};
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const auto& [name, bytes] : expected) EXPECT_EQ(testing::ReadFile(dir / name), bytes) << name;
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001", "abc.ppp", "abc.set", "abc.yar"}));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

}  // namespace
}  // namespace changetocon
