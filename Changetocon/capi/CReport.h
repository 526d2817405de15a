// The objects behind the C interface's opaque handles.
#pragma once

#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/capi/changetocon.h"

struct changetocon_options {
  changetocon::ConvertOptions tables;
  std::uint64_t imageLimit = changetocon::kDefaultImageLimit;
  bool synchronous = false;
  changetocon_progress_fn progress = nullptr;
  void* user = nullptr;
};

struct changetocon_report {
  changetocon::Report report;
  std::vector<std::string> written;  // report.written as UTF-8, for pointers that last
};
