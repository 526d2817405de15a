// The folders a set is written into: those opened by path (roots) and the
// folders below them, known by their parent and name. Only a few below a
// root are held open at a time, reopened on demand and never through a
// link: a deep or wide unpack needs neither a descriptor per folder nor its
// whole path per folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

class FolderTree {
 public:
  using Name = OutputFolder::Name;

  struct Node {
    OutputFolder folder;     // open: a root always, others while cached
    std::size_t parent = 0;  // its own index for a root
    std::size_t root = 0;    // the root it lies in
    Name name;               // in the parent
    bool created = false;    // made by this run, and removed again if the set fails
    std::size_t listed = 0;  // its number in the root's journal; 0 while not listed
    RunLock lock;            // roots only: the journal, held once anything is made below
    std::size_t listCount = 0;  // roots only: folders listed
  };

  // The root `directory`, opened once (links on its way followed: the caller
  // named it). Returns 0 or errno.
  int Root(const std::filesystem::path& directory, std::size_t& index);
  // The folder `name` inside `parent` when it is known already.
  bool Known(std::size_t parent, const Name& name, std::size_t& index) const;
  // Opens the folder `name` inside `parent`, creating it when missing.
  // Returns 0 or errno (ELOOP for a link there).
  int Child(std::size_t parent, const Name& name, std::size_t& index);

  bool IsRoot(std::size_t index) const { return nodes_.at(index)->parent == index; }
  Node& operator[](std::size_t index) { return *nodes_.at(index); }
  const Node& operator[](std::size_t index) const { return *nodes_.at(index); }
  std::size_t size() const { return nodes_.size(); }

  std::filesystem::path PathOf(std::size_t index) const;
  // The open folder `index`, reopened when it is not; 0 or errno.
  int Reach(std::size_t index, const OutputFolder*& folder);
  // Removes the folders made, deepest (latest made) first, where empty.
  void RemoveMade();
  // The folders made hold outputs now: they stay.
  void KeepMade();
  void Clear();

 private:
  void Admit(std::size_t index);

  // Folders below a root held open at once.
  static constexpr std::size_t kOpenFolders = 8;
  std::vector<std::size_t> open_;  // least recently used first
  std::vector<std::unique_ptr<Node>> nodes_;
  std::map<std::pair<std::size_t, Name>, std::size_t> children_;
};

}  // namespace changetocon
