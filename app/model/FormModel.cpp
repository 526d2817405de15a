/*
 * Holds the form's state and carries out the user's actions on it. Actions that choose a package
 * or start a job return at once while the form is busy. A job publishes the busy state, calls the
 * engine and waits for its report, publishes the idle state, and only then reports the end. The
 * view is given the whole state each time, so a change shows only after Publish.
 */
#include "FormModel.h"

#include <system_error>

#include "Messages.h"

namespace changetocon::form {
namespace {

bool IsPackageName(const std::filesystem::path& path) {
  std::string extension = PathToUtf8(path.extension());
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".001";
}

}  // namespace

// Publishes at once, so the view must be ready for Show when the model is constructed.
FormModel::FormModel(FormView& view, FormEngine engine) : view_(view), engine_(std::move(engine)) {
  state_.status = kWaitingText;
  Publish();
}

int FormModel::Flags() const {
  int flags = 0;
  if (state_.convertStitch) flags |= OUT_STITCH;
  if (state_.convertSpeed) flags |= OUT_SPEED;
  return flags;
}

void FormModel::SetConvertStitch(bool on) {
  // An unchanged value is not published, so a view that echoes its check box back does not start a
  // loop.
  if (state_.convertStitch == on) return;
  state_.convertStitch = on;
  Publish();
}

void FormModel::SetConvertSpeed(bool on) {
  if (state_.convertSpeed == on) return;
  state_.convertSpeed = on;
  Publish();
}

void FormModel::Browse() {
  if (state_.busy) return;
  if (const std::optional<std::filesystem::path> chosen = view_.AskPackage()) ChoosePackage(*chosen);
}

void FormModel::BrowseAndForget() {
  if (state_.busy) return;
  // The answer is dropped on purpose: the chosen path and status stay as they were.
  view_.AskPackage();
}

void FormModel::Convert() {
  // Nothing chosen yet: there is nothing to convert and nothing to report.
  if (state_.busy || state_.path.empty()) return;
  SetBusy(true);
  const Report report = engine_.convert(state_.path, Flags());
  SetBusy(false);
  ConversionEnded(report);
}

void FormModel::ConversionEnded(const Report& report) {
  // A failure leaves the status line as it was; only success changes it to the done text,
  // published before the message appears.
  if (!report.ok()) {
    view_.ShowMessage(kHintCaption, ConversionFailedText(report));
    return;
  }
  state_.status = kDoneText;
  Publish();
  view_.ShowMessage(kHintCaption, ConversionDoneText(report));
}

void FormModel::Unpack() {
  if (state_.busy) return;
  // The package picked here goes straight to the engine and does not replace the one chosen for
  // conversion.
  const std::optional<std::filesystem::path> chosen = view_.AskPackage();
  if (!chosen) return;
  SetBusy(true);
  const Report report = engine_.unpack(*chosen);
  SetBusy(false);
  UnpackEnded(report);
}

void FormModel::UnpackEnded(const Report& report) {
  // The unpack button is a technician's tool: success needs no box, a
  // failure says why.
  if (!report.ok()) view_.ShowMessage(kHintCaption, UnpackFailedText(report));
}

bool FormModel::Drop(std::span<const std::filesystem::path> files) {
  if (state_.busy) return false;
  const std::optional<std::filesystem::path> package = DroppedPackage(files);
  if (!package) return false;
  ChoosePackage(*package);
  return true;
}

// Returns the first match in the order given and ignores the rest, so a mixed drop still works.
std::optional<std::filesystem::path> FormModel::DroppedPackage(std::span<const std::filesystem::path> files) {
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    // The error_code overload returns false for a path that cannot be examined, so the search
    // moves on instead of throwing.
    if (IsPackageName(file) && std::filesystem::is_regular_file(file, error)) return file;
  }
  return std::nullopt;
}

void FormModel::ChoosePackage(const std::filesystem::path& path) {
  state_.path = path;
  // Resets the status, so a done text from the previous package does not appear to describe this
  // one.
  state_.status = kWaitingText;
  Publish();
}

void FormModel::SetBusy(bool busy) {
  state_.busy = busy;
  Publish();
}

void FormModel::Publish() { view_.Show(state_); }

}  // namespace changetocon::form
