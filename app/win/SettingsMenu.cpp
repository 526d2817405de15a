/*
 * Builds a popup menu afresh for each call, waits while the user picks, and maps the returned
 * command id back to an index into the same list of choices that filled the submenu.
 */
#include "SettingsMenu.h"

#include <vector>

#include "Text.h"
#include "app/form/ImageLimits.h"

namespace changetocon::win {
namespace {

// Each choice's command: its place among the choices, from here.
constexpr UINT kFirstChoice = 1;

}  // namespace

std::optional<std::uint64_t> AskImageLimit(HWND owner, POINT at, std::uint64_t current, form::Language language) {
  const std::vector<form::ImageLimitChoice> choices = form::ImageLimitChoices(current, language);
  HMENU menu = CreatePopupMenu();
  HMENU limits = CreatePopupMenu();
  // The submenu is not attached yet, so whichever handle was created has to be destroyed on its
  // own.
  if (menu == nullptr || limits == nullptr) {
    if (menu != nullptr) DestroyMenu(menu);
    if (limits != nullptr) DestroyMenu(limits);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const std::wstring label = Wide(choices[i].label);
    // Ids start at 1 because 0 is what a dismissed menu returns; the choice at index 2 gets id 3.
    const UINT id = kFirstChoice + static_cast<UINT>(i);
    AppendMenuW(limits, MF_STRING, id, label.c_str());
  }
  const UINT last = kFirstChoice + static_cast<UINT>(choices.size()) - 1;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].chosen) CheckMenuRadioItem(limits, kFirstChoice, last, kFirstChoice + static_cast<UINT>(i), MF_BYCOMMAND);
  }
  // The menu's title, as the settings' name; not a command.
  const std::wstring title = Wide(form::Say(language, form::TextId::SettingsMenu));
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, title.c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const std::wstring limitTitle = Wide(form::Say(language, form::TextId::ImageLimitMenu));
  // From here the submenu belongs to the menu and must not be destroyed separately.
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(limits), limitTitle.c_str());
  // TPM_RETURNCMD hands the id back here instead of sending the owner a WM_COMMAND.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
  DestroyMenu(menu);  // its submenu too
  if (chosen < kFirstChoice || chosen - kFirstChoice >= choices.size()) return std::nullopt;
  const std::uint64_t bytes = choices[chosen - kFirstChoice].bytes;
  if (bytes == current) return std::nullopt;
  return bytes;
}

}  // namespace changetocon::win
