// Takes away the file-system calls a volume lacks for as long as it lives,
// so that a failing assertion cannot leave them away for the next test.
#pragma once

#include "Changetocon/write/FolderFeatures.h"

namespace changetocon::testing {

class FolderFeaturesFor {
 public:
  explicit FolderFeaturesFor(const FolderFeatures& features) { SetFolderFeaturesForTesting(features); }
  ~FolderFeaturesFor() { SetFolderFeaturesForTesting({}); }
  FolderFeaturesFor(const FolderFeaturesFor&) = delete;
  FolderFeaturesFor& operator=(const FolderFeaturesFor&) = delete;
};

}  // namespace changetocon::testing
