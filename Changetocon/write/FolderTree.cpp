#include "Changetocon/write/FolderTree.h"

#include <algorithm>
#include <cerrno>

namespace changetocon {

namespace fs = std::filesystem;

int FolderTree::Root(const fs::path& directory, std::size_t& index) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (IsRoot(i) && nodes_[i]->folder.path() == directory) {
      index = i;
      return 0;
    }
  }
  auto node = std::make_unique<Node>();
  if (const int error = OutputFolder::Open(directory, node->folder); error != 0) return error;
  node->parent = node->root = index = nodes_.size();
  nodes_.push_back(std::move(node));
  return 0;
}

bool FolderTree::Known(std::size_t parent, const Name& name, std::size_t& index) const {
  const auto found = children_.find(std::make_pair(parent, name));
  if (found == children_.end()) return false;
  index = found->second;
  return true;
}

int FolderTree::Child(std::size_t parent, const Name& name, std::size_t& index) {
  if (Known(parent, name, index)) return 0;
  const OutputFolder* above = nullptr;
  if (const int error = Reach(parent, above); error != 0) return error;
  auto node = std::make_unique<Node>();
  if (const int error = above->OpenChild(name, node->folder, node->created); error != 0) return error;
  node->parent = parent;
  node->root = nodes_[parent]->root;
  node->name = name;
  index = nodes_.size();
  nodes_.push_back(std::move(node));
  children_.emplace(std::make_pair(parent, name), index);
  Admit(index);
  return 0;
}

fs::path FolderTree::PathOf(std::size_t index) const {
  // Up to the nearest open folder, which knows its path.
  std::vector<const Name*> names;
  while (!nodes_[index]->folder.is_open() && !IsRoot(index)) {
    names.push_back(&nodes_[index]->name);
    index = nodes_[index]->parent;
  }
  fs::path path = nodes_[index]->folder.path();
  for (auto it = names.rbegin(); it != names.rend(); ++it) path /= **it;
  return path;
}

void FolderTree::Admit(std::size_t index) {
  std::erase(open_, index);
  open_.push_back(index);
  while (open_.size() > kOpenFolders) {
    const std::size_t oldest = open_.front();
    open_.erase(open_.begin());
    nodes_[oldest]->folder = OutputFolder();
  }
}

int FolderTree::Reach(std::size_t index, const OutputFolder*& folder) {
  Node& node = *nodes_.at(index);
  if (node.folder.is_open()) {
    if (!IsRoot(index)) Admit(index);
    folder = &node.folder;
    return 0;
  }
  if (IsRoot(index)) return EBADF;
  const OutputFolder* parent = nullptr;
  if (const int error = Reach(node.parent, parent); error != 0) return error;
  OutputFolder reopened;
  if (const int error = parent->OpenExisting(node.name, reopened); error != 0) return error;
  node.folder = std::move(reopened);
  Admit(index);
  folder = &node.folder;
  return 0;
}

void FolderTree::RemoveMade() {
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    Node& node = *nodes_[i];
    if (IsRoot(i) || !node.created) continue;
    node.folder = OutputFolder();
    std::erase(open_, i);
    const OutputFolder* parent = nullptr;
    if (Reach(node.parent, parent) == 0) parent->RemoveFolder(node.name);
  }
}

void FolderTree::KeepMade() {
  for (auto& node : nodes_) node->created = false;
}

void FolderTree::Clear() {
  open_.clear();
  nodes_.clear();
  children_.clear();
}

}  // namespace changetocon
