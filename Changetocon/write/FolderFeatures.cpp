#include "Changetocon/write/FolderFeatures.h"

namespace changetocon {

namespace {
FolderFeatures& Features() {
  static FolderFeatures features;
  return features;
}
}  // namespace

const FolderFeatures& EnabledFolderFeatures() { return Features(); }

void SetFolderFeaturesForTesting(const FolderFeatures& features) { Features() = features; }

}  // namespace changetocon
