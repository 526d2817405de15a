// The main window without a toolkit: the form's state and what each of its
// commands does. A window forwards its events here (a click, a tick, a
// dropped file) and shows what the model tells its FormView; the same
// model serves the Qt and the Win32 window, and is tested without either.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "FormEngine.h"
#include "FormView.h"

namespace changetocon::form {

inline constexpr const char* kWaitingText = "等待转换";
inline constexpr const char* kDoneText = "转换完成";
inline constexpr const char* kHintCaption = "HInt";

// The file-open dialog's filter: one entry named "001" listing every "*.001" file.
inline constexpr const char* kPackageFilterName = "001";
inline constexpr const char* kPackagePattern = "*.001";

class FormModel {
 public:
  // `view` must outlive the model; it is shown the start state at once.
  explicit FormModel(FormView& view, FormEngine engine = DefaultFormEngine());

  const FormState& State() const { return state_; }
  // The conversion flags the check boxes stand for (OUT_STITCH, OUT_SPEED).
  int Flags() const;

  // The check boxes, as the user set them.
  void SetConvertStitch(bool on);
  void SetConvertSpeed(bool on);

  // Browse ("浏览"): the chosen package goes into the path box.
  void Browse();
  // Convert ("转换"): converts the package in the path box beside itself.
  void Convert();
  // The hidden "Decode" button: unpacks a package picked in the dialog.
  void Unpack();
  // The hidden "Button2": runs the dialog and keeps nothing of the choice.
  void BrowseAndForget();
  // Files dropped on the window: the first package among them is chosen as
  // browsing would. True when one was taken.
  bool Drop(std::span<const std::filesystem::path> files);

  // The package among dropped files that Drop would take, if any: the first
  // existing regular file whose extension is ".001" in any case.
  static std::optional<std::filesystem::path> DroppedPackage(std::span<const std::filesystem::path> files);

 private:
  void ChoosePackage(const std::filesystem::path& path);
  // The ends of the two engine commands. They run right after the engine
  // returns; a worker thread would post them back to the window's thread.
  void ConversionEnded(const Report& report);
  void UnpackEnded(const Report& report);
  void SetBusy(bool busy);
  void Publish();

  FormView& view_;
  FormEngine engine_;
  FormState state_;
};

}  // namespace changetocon::form
