/*
 * Wraps a byte source so that long reads can be followed and cancelled. Each Read first asks the
 * caller whether to stop, then passes at most one piece to the inner source and adds what arrived
 * to the count that drives the progress calls. Sources from Reopen keep the cancel check and the
 * piece limit but touch no count.
 */
#include "Changetocon/read/WatchedSource.h"

#include <algorithm>

namespace changetocon {

Status CheckCancelled(const EngineOptions& options, const std::string& file) {
  if (options.cancelRequested && options.cancelRequested())
    return Problem{.kind = ErrorKind::Cancelled, .file = file};
  return Status::Ok();
}

Status WatchedSource::Read(ByteSpan buffer, std::size_t& got) {
  got = 0;
  if (Status cancelled = CheckCancelled(options_, label()); !cancelled.ok()) return cancelled;
  if (Status read = inner_.Read(buffer.first(std::min(buffer.size(), kPiece)), got); !read.ok()) return read;
  read_ += got;
  // A gzip stream ends at its trailer, without reading on to the end of
  // the file: having read the whole size counts as the end too.
  const std::optional<std::uint64_t> size = SizeHint();
  Report(got == 0 || (size && read_ >= *size));
  return Status::Ok();
}

Status WatchedSource::Rewind() {
  read_ = 0;
  reported_ = 0;
  reportedAny_ = false;
  return inner_.Rewind();
}

namespace {

class StoppableSource final : public ByteSource {
 public:
  StoppableSource(std::unique_ptr<ByteSource> inner, const EngineOptions& options)
      : inner_(std::move(inner)), options_(options) {}
  Status Read(ByteSpan buffer, std::size_t& got) override {
    got = 0;
    if (Status cancelled = CheckCancelled(options_, label()); !cancelled.ok()) return cancelled;
    return inner_->Read(buffer.first(std::min(buffer.size(), WatchedSource::kPiece)), got);
  }
  const std::string& label() const override { return inner_->label(); }
  std::optional<std::uint64_t> SizeHint() const override { return inner_->SizeHint(); }
  Status Rewind() override { return inner_->Rewind(); }
  bool MayReopen() const override { return inner_->MayReopen(); }
  std::unique_ptr<ByteSource> Reopen() const override {
    std::unique_ptr<ByteSource> again = inner_->Reopen();
    return again ? std::make_unique<StoppableSource>(std::move(again), options_) : nullptr;
  }

 private:
  std::unique_ptr<ByteSource> inner_;
  // Held by reference, so the options must outlive each source that Reopen hands out.
  const EngineOptions& options_;
};

}  // namespace

std::unique_ptr<ByteSource> WatchedSource::Reopen() const {
  std::unique_ptr<ByteSource> again = inner_.Reopen();
  return again ? std::make_unique<StoppableSource>(std::move(again), options_) : nullptr;
}

void WatchedSource::Report(bool atEnd) {
  if (!options_.readProgress) return;
  // reported_ never passes read_, so the difference cannot wrap. 200 KiB since the last report
  // sends nothing yet; a full 1 MiB piece does.
  if (!atEnd && read_ - reported_ < kReportStep) return;
  // The end can be seen twice, by size and then by an empty read: the second is dropped. An empty
  // source still gets one report of 0, since reportedAny_ is false.
  if (atEnd && reportedAny_ && read_ == reported_) return;
  reported_ = read_;
  reportedAny_ = true;
  options_.readProgress(read_, SizeHint().value_or(0));
}

}  // namespace changetocon
