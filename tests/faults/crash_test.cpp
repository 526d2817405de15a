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
#include "tests/support/FolderFeaturesFor.h"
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
  std::vector<std::pair<std::string, std::string>> links{};  // hard links after the members: name, target
};

// The scenario's package: its members, then its hard links.
Bytes PackageOf(const std::vector<testing::Member>& members,
                const std::vector<std::pair<std::string, std::string>>& links = {}) {
  if (links.empty()) return testing::BuildPackage(members);
  testing::TarBuilder tar;
  for (const testing::Member& member : members) tar.Add(member.name, member.data);
  for (const auto& [name, target] : links) tar.AddLink(name, target);
  return testing::Gzip(tar.Build());
}

// Whether each hard link of `links` under `dir` is one file with its target.
bool LinkedAsArchived(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& links) {
  for (const auto& [name, target] : links) {
    if (!fs::equivalent(dir / name, dir / target)) return false;
  }
  return true;
}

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
      {"unpack with hard links", {{"d/one.txt", ToBytes("one")}, {"three.txt", ToBytes("three")}},
       {{"three.txt", "old three"}, {"four.txt", "old four"}},
       {{"d/one.txt", "one"}, {"e/two.txt", "one"}, {"three.txt", "three"}, {"four.txt", "three"}},
       true,
       {{"e/two.txt", "d/one.txt"}, {"four.txt", "three.txt"}}},
  };
  for (const Scenario& run : runs) {
    int steps = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(run.what) + ", killed at step " + std::to_string(step));
      TempDir dir;
      const Bytes package = PackageOf(run.members, run.links);
      testing::WriteFile(dir / "abc.001", package);
      for (const auto& [name, text] : run.earlier) {
        fs::create_directories((dir / name).parent_path());
        testing::WriteFile(dir / name, ToBytes(text));
      }
      if (!KilledAt(run, dir.path(), step)) break;
      steps = step;
      // Where the volume has neither hard links nor swaps (FAT, exFAT), a
      // replaced file is moved aside before the new one takes its name, never
      // copied: a kill between the two moves leaves the name free until the
      // next run into the folder finishes the set.
      const bool movesAside = testing::CannotMakeHardLinks(dir.path()) && testing::CannotSwapNames(dir.path());
      for (const auto& [name, text] : run.outputs) {
        const auto earlier = run.earlier.find(name);
        if (earlier == run.earlier.end() && !fs::exists(dir / name)) continue;  // not yet placed
        if (movesAside && !fs::exists(dir / name)) continue;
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
      if (!testing::CannotMakeHardLinks(dir.path())) {
        EXPECT_TRUE(LinkedAsArchived(dir.path(), run.links));
      }
    }
    // Each output is written, kept, placed and cleaned: many steps, all tried.
    EXPECT_GE(steps, static_cast<int>(run.outputs.size() * 2)) << run.what;
  }
}

// Whether any hidden file of a run is left.
bool RunFilesLeft(const fs::path& dir) {
  for (const auto& [name, content] : Tree(dir)) {
    if (name.find(".ctc-") != std::string::npos) return true;
  }
  return false;
}

// A knitting machine reads a set, not a file. A run killed at each step of
// replacing an older set (one output more than the new package makes: the
// ".dst" of the other pattern) and then a run of a different package into
// the folder, the usual next step: the killed run's set is all old or all
// new, the next run says what it settled, and nothing of the killed run
// stays. Once with every call the writer uses, once as a FAT or exFAT
// stick answers (no hard links, no swaps, no locks, no modes, no rename
// over a file, no folder sync).
TEST(CrashConsistency, KilledAtEachCommitStepThenAnotherPackageTheSetIsAllOldOrAllNew) {
  struct SetScenario {
    Scenario run;
    std::map<std::string, std::string> oldSet;
    std::map<std::string, std::string> newSet;
    std::vector<testing::Member> other;  // the next package into the folder
  };
  const std::vector<SetScenario> scenarios = {
      {{"convert",
        {{"a.YAR", ToBytes("yarn")}, {"a.SET", ToBytes("set")}, {"a.PRM", ToBytes("prm")}, {"a.ppp", ToBytes("ppp")},
         {"KNIT_DUMU_PARA.p", ToBytes("stp")}, {"KNIT_SPEED_PARA.p", ToBytes("spd")}},
        {},
        {},
        false},
       {{"abc.yar", "old yarn"}, {"abc.set", "old set"}, {"abc.prm", "old prm"}, {"abc.ppp", "old ppp"},
        {"abc.stp", "old stp"}, {"abc.spd", "old spd"}, {"abc.dst", "old dst of the other pattern"}},
       {{"abc.yar", "yarn"}, {"abc.set", "set"}, {"abc.prm", "prm"}, {"abc.ppp", "ppp"}, {"abc.stp", "stp"},
        {"abc.spd", "spd"}},
       {{"o.SET", ToBytes("other set")}}},
      // A first conversion: nothing stood there, so an undone set is no set.
      {{"first convert",
        {{"a.YAR", ToBytes("yarn")}, {"a.SET", ToBytes("set")}, {"a.PRM", ToBytes("prm")}, {"a.ppp", ToBytes("ppp")}},
        {},
        {},
        false},
       {},
       {{"abc.yar", "yarn"}, {"abc.set", "set"}, {"abc.prm", "prm"}, {"abc.ppp", "ppp"}},
       {{"o.SET", ToBytes("other set")}}},
      {{"unpack into folders",
        {{"d/one.txt", ToBytes("one")}, {"d/e/two.txt", ToBytes("two")}, {"three.txt", ToBytes("three")}},
        {},
        {},
        true},
       {{"d/one.txt", "old one"}, {"three.txt", "old three"}},
       {{"d/one.txt", "one"}, {"d/e/two.txt", "two"}, {"three.txt", "three"}},
       {{"other.SET", ToBytes("other set")}}},
      {{"unpack with hard links",
        {{"d/one.txt", ToBytes("one")}, {"three.txt", ToBytes("three")}},
        {},
        {},
        true,
        {{"e/two.txt", "d/one.txt"}, {"four.txt", "three.txt"}}},
       {{"d/one.txt", "old one"}, {"three.txt", "old three"}, {"four.txt", "old four"}},
       {{"d/one.txt", "one"}, {"e/two.txt", "one"}, {"three.txt", "three"}, {"four.txt", "three"}},
       {{"other.SET", ToBytes("other set")}}},
  };
  // What the folder holds of the killed run's set: its names, whatever the
  // next package added (its own files, the tar copy every unpack writes).
  const auto setIn = [](const fs::path& dir, const SetScenario& scenario) {
    std::map<std::string, std::string> set;
    for (const auto& [name, content] : Tree(dir)) {
      if (scenario.oldSet.contains(name) || scenario.newSet.contains(name)) set[name] = content;
    }
    return set;
  };
  const struct {
    const char* volume;
    FolderFeatures features;
  } volumes[] = {
      {"every call", FolderFeatures{}},
      {"a FAT stick", testing::kFatStick},
  };
  for (const SetScenario& scenario : scenarios) {
    for (const auto& volume : volumes) {
      const testing::FolderFeaturesFor features(volume.features);
      int steps = 0;
      std::size_t completed = 0, undone = 0;
      for (int step = 1;; ++step) {
        SCOPED_TRACE(std::string(scenario.run.what) + " on " + volume.volume + ", killed at step " + std::to_string(step));
        TempDir dir;
        testing::WriteFile(dir / "abc.001", PackageOf(scenario.run.members, scenario.run.links));
        testing::WriteFile(dir / "other.001", testing::BuildPackage(scenario.other));
        for (const auto& [name, text] : scenario.oldSet) {
          fs::create_directories((dir / name).parent_path());
          testing::WriteFile(dir / name, ToBytes(text));
        }
        if (!KilledAt(scenario.run, dir.path(), step)) break;
        steps = step;
        const auto killed = setIn(dir.path(), scenario);
        const bool wasWhole = killed == scenario.oldSet || killed == scenario.newSet;

        const Report next = scenario.run.unpack ? UnpackPackage(dir / "other.001", std::nullopt)
                                                : ConvertPackage(dir / "other.001", std::nullopt, kNoTables);
        ASSERT_TRUE(next.ok());
        const auto settled = setIn(dir.path(), scenario);
        EXPECT_TRUE(settled == scenario.oldSet || settled == scenario.newSet) << "the set is mixed";
        EXPECT_FALSE(RunFilesLeft(dir.path()));
        EXPECT_EQ(testing::ReadFile(dir / (scenario.run.unpack ? "other.SET" : "other.set")), ToBytes("other set"));
        if (!wasWhole) {
          ASSERT_EQ(next.recovered.size(), 1u) << "a mixed set was settled without a word";
          EXPECT_EQ(next.recovered[0].kind, settled == scenario.newSet ? RecoveryKind::Completed : RecoveryKind::Undone);
        }
        for (const RecoveredSet& recovered : next.recovered) {
          EXPECT_EQ(fs::path(recovered.folder), dir.path());
          (recovered.kind == RecoveryKind::Completed ? completed : undone) += 1;
        }
        // A finished set of links is one file under each link's names, as
        // the run would have left it; on a FAT stick, copies.
        if (settled == scenario.newSet && !scenario.run.links.empty() && !testing::CannotMakeHardLinks(dir.path())) {
          EXPECT_EQ(LinkedAsArchived(dir.path(), scenario.run.links), volume.features.hardLinks);
        }
        // A folder the killed run made for its set goes with an undone set.
        if (settled == scenario.oldSet && scenario.run.unpack) {
          EXPECT_FALSE(fs::exists(dir / "d" / "e"));
        }
      }
      // Every output staged, recorded, kept, placed, retired and cleaned: many
      // steps, all tried, and kills on both sides of the record.
      EXPECT_GE(steps, 8) << scenario.run.what << " on " << volume.volume;
      EXPECT_GT(completed + undone, 0u) << scenario.run.what << " on " << volume.volume;
      if (!scenario.oldSet.empty()) {
        EXPECT_GT(undone, 0u) << scenario.run.what << " on " << volume.volume;
      }
    }
  }
}

// A set that fails in the middle of being placed (a folder appeared at an
// output's name) is taken back; a run killed while taking it back leaves
// the rest to the next run into the folder, whatever package it is for:
// every earlier output is as it was, and nothing of the run stays.
TEST(CrashConsistency, KilledWhileTakingBackAFailedSetTheNextRunFinishesTheUndo) {
  const std::map<std::string, std::string> oldSet = {
      {"abc.yar", "old yarn"}, {"abc.set", "old set"}, {"abc.prm", "old prm"}, {"abc.ppp", "old ppp"}, {"abc.spd", "old spd"}};
  const std::vector<testing::Member> members = {{"a.YAR", ToBytes("yarn")}, {"a.SET", ToBytes("set")}, {"a.PRM", ToBytes("prm")},
                                                {"a.ppp", ToBytes("ppp")}, {"KNIT_DUMU_PARA.p", ToBytes("stp")},
                                                {"KNIT_SPEED_PARA.p", ToBytes("spd")}};
  int kills = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at the " + std::to_string(step) + "th output taken back");
    TempDir dir;
    testing::WriteFile(dir / "abc.001", testing::BuildPackage(members));
    testing::WriteFile(dir / "other.001", testing::BuildPackage({{"o.SET", ToBytes("other set")}}));
    for (const auto& [name, text] : oldSet) testing::WriteFile(dir / name, ToBytes(text));
    testing::WriteFile(dir / "abc.stp", ToBytes("old stp"));
    const pid_t child = ::fork();
    if (child == 0) {
      int placed = 0, takenBack = 0;
      SetCommitStepHookForTesting([&](std::string_view done) {
        if (done == "placed" && ++placed == 3) {
          // A folder where ".stp" goes, after three outputs are in place.
          fs::remove(dir / "abc.stp");
          fs::create_directories(dir / "abc.stp" / "inside");
        }
        if (done == "taken back" && ++takenBack == step) ::raise(SIGKILL);
      });
      const Report report = ConvertPackage(dir / "abc.001", std::nullopt, kNoTables);
      ::_exit(!report.ok() && report.errors[0].osError == EISDIR ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the set did not fail as planned";
    }
    const Report next = ConvertPackage(dir / "other.001", std::nullopt, kNoTables);
    ASSERT_TRUE(next.ok());
    for (const auto& [name, text] : oldSet) EXPECT_EQ(testing::ReadFile(dir / name), ToBytes(text)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "abc.stp" / "inside"));
    EXPECT_FALSE(RunFilesLeft(dir.path()));
    if (!killed) break;
    ++kills;
  }
  EXPECT_GE(kills, 3);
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
