/*
 * Builds the window's context menu with a submenu of checkable sizes, where a choice passes its
 * byte count to the caller's callback.
 */
#include "SettingsMenu.h"

#include <QActionGroup>

#include "CatalogText.h"
#include "app/form/ImageLimits.h"

namespace changetocon::qt {

std::unique_ptr<QMenu> MakeSettingsMenu(QWidget* owner, std::uint64_t imageLimit, form::Language language,
                                        const std::function<void(std::uint64_t)>& choose) {
  auto menu = std::make_unique<QMenu>(owner);
  menu->setObjectName(QStringLiteral("settingsMenu"));
  menu->addSection(CatalogText(language, form::TextId::SettingsMenu));
  QMenu* limits = menu->addMenu(CatalogText(language, form::TextId::ImageLimitMenu));
  limits->setObjectName(QStringLiteral("imageLimitMenu"));
  // A QActionGroup is exclusive by default, so ticking one size clears the tick on the previous
  // one. The submenu owns the group.
  auto* group = new QActionGroup(limits);
  for (const form::ImageLimitChoice& choice : form::ImageLimitChoices(imageLimit, language)) {
    QAction* action = limits->addAction(QString::fromStdString(choice.label));
    action->setCheckable(true);
    action->setChecked(choice.chosen);
    action->setData(QVariant::fromValue<qulonglong>(choice.bytes));
    group->addAction(action);
    // The callback and the byte count are captured by value, because the click comes after this
    // function has returned.
    QObject::connect(action, &QAction::triggered, limits, [choose, bytes = choice.bytes] { choose(bytes); });
  }
  return menu;
}

}  // namespace changetocon::qt
