// A package source that a caller can follow and stop: reads are cut into
// pieces, and after each piece the bytes read so far are reported and the
// caller is asked whether to go on. A window shows the first as a progress
// bar and answers the second from its cancel button.
#pragma once

#include <cstdint>
#include <string>

#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/read/ByteSource.h"

namespace changetocon {

class WatchedSource final : public ByteSource {
 public:
  // Reads are at most this long, so that a package read whole still
  // reports and can be stopped along the way.
  static constexpr std::size_t kPiece = 1 << 20;
  // Progress is reported after at least this many more bytes.
  static constexpr std::uint64_t kReportStep = 256 * 1024;

  WatchedSource(ByteSource& inner, const EngineOptions& options) : inner_(inner), options_(options) {}

  Status Read(ByteSpan buffer, std::size_t& got) override;
  const std::string& label() const override { return inner_.label(); }
  std::optional<std::uint64_t> SizeHint() const override { return inner_.SizeHint(); }
  // Reading starts again, and so does the count.
  Status Rewind() override;
  // A second reading can be stopped as this one can; its bytes are not
  // counted, since they are not the package's progress.
  std::unique_ptr<ByteSource> Reopen() const override;
  bool MayReopen() const override { return inner_.MayReopen(); }
  // A look at the trailer, not part of the reading that is counted.

 private:
  void Report(bool atEnd);

  ByteSource& inner_;
  const EngineOptions& options_;
  std::uint64_t read_ = 0;
  std::uint64_t reported_ = 0;
  bool reportedAny_ = false;
};

// Fails with ErrorKind::Cancelled, naming `file`, when the caller asks the
// work to stop.
Status CheckCancelled(const EngineOptions& options, const std::string& file);

}  // namespace changetocon
