#include "Changetocon/core/NativeFile.h"

#include <cerrno>
#include <cstring>


namespace changetocon {

NativeFile NativeFile::OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return NativeFile(_wfopen(path.c_str(), L"rb"));
#else
  return NativeFile(std::fopen(path.c_str(), "rb"));
#endif
}

bool NativeFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

}  // namespace changetocon
