// Takes away the file-system calls a volume lacks for as long as it lives,
// so that a failing assertion cannot leave them away for the next test.
#pragma once

#include "Changetocon/write/FolderFeatures.h"

namespace changetocon::testing {

// A FAT32 or exFAT stick as the writer sees it: every call above taken away.
inline constexpr FolderFeatures kFatStick{.hardLinks = false,
                                          .unnamedFiles = false,
                                          .exchange = false,
                                          .locks = false,
                                          .permissions = false,
                                          .replacingRename = false,
                                          .syncFolder = false};

class FolderFeaturesFor {
 public:
  explicit FolderFeaturesFor(const FolderFeatures& features) { SetFolderFeaturesForTesting(features); }
  ~FolderFeaturesFor() { SetFolderFeaturesForTesting({}); }
  FolderFeaturesFor(const FolderFeaturesFor&) = delete;
  FolderFeaturesFor& operator=(const FolderFeaturesFor&) = delete;
};

}  // namespace changetocon::testing
