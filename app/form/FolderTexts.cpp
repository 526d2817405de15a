/*
 * Turns a failed folder opening into a warning box, its cause first worded as a reason that
 * becomes the second line of the details.
 */
#include "FolderTexts.h"

#include <cerrno>

#include "Messages.h"

namespace changetocon::form {
namespace {

// A missing folder gets the bare ENOENT text, without the OpenPathYourself wording, since its path
// leads nowhere by hand either.
std::string ReasonText(const FolderNotOpened& failure, Language language) {
  switch (failure.cause) {
    case FolderNotOpened::Cause::NoFileManager:
      return Say(language, TextId::NoFileManager);
    case FolderNotOpened::Cause::FolderMissing:
      return SystemErrorText(ENOENT, language);
    case FolderNotOpened::Cause::NoPermission:
      return Say(language, TextId::OpenPathYourself, {SystemErrorText(EACCES, language)});
    case FolderNotOpened::Cause::Other:
      break;
  }
  // With no system text, the box's own main sentence fills the slot, so the reason is not left
  // blank.
  return Say(language, TextId::OpenPathYourself,
             {failure.systemText.empty() ? Say(language, TextId::FolderNotOpened) : failure.systemText});
}

}  // namespace

Message FolderNotOpenedMessage(const std::filesystem::path& folder, const FolderNotOpened& failure, Language language) {
  return {.caption = Say(language, TextId::HintCaption),
          .text = Say(language, TextId::FolderNotOpened),
          .details = DisplayPath(folder) + "\n" + ReasonText(failure, language),
          .icon = MessageIcon::Warning,
          .language = language};
}

}  // namespace changetocon::form
