// Makes every folder compare names by one rule for as long as it lives, so
// that a failing assertion cannot leave the rule in place for the next test.
#pragma once

#include "Changetocon/write/FolderCase.h"

namespace changetocon::testing {

class FolderNameCaseFor {
 public:
  explicit FolderNameCaseFor(NameCase rule) { SetFolderNameCaseForTesting(rule); }
  ~FolderNameCaseFor() { SetFolderNameCaseForTesting(std::nullopt); }
  FolderNameCaseFor(const FolderNameCaseFor&) = delete;
  FolderNameCaseFor& operator=(const FolderNameCaseFor&) = delete;
};

}  // namespace changetocon::testing
