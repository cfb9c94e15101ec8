// The units of the kinds whose code has a file of its own, for the factory (MakeUnit) to make.
// Only platform/ includes this header.
#pragma once

#include <QPixmap>
#include <QString>
#include <memory>

#include "platform/units.h"

namespace platform {

// The unit as the class that units of its kind are made of, or null for a unit of another kind (or
// none). A comparison of the kind the unit was made for: the list's is taken for every cell written.
template <UnitKind kKind, typename Class>
Class* UnitOfKind(const Unit* unit) {
  return unit != nullptr && unit->kind() == kKind ? static_cast<Class*>(const_cast<Unit*>(unit)) : nullptr;
}

// A picture of the program's skin by the name a description gives it ("background.jpg"): drawn at
// build time and carried by the program under :/skin. A null pixmap for no name or a picture the
// program does not carry.
QPixmap SkinPicture(const QString& name);

// 窗口EX and 分组框EX: the frame and the group box of the skin (skin.cpp).
std::unique_ptr<Unit> MakeFrameUnit(Window* window, const UnitDescription& description);
std::unique_ptr<Unit> MakeGroupUnit(Window* window, const UnitDescription& description);
// 组合框EX: the combo box (combo_box.cpp).
std::unique_ptr<Unit> MakeComboUnit(Window* window, const UnitDescription& description);
// 超级列表框EX: the multi-column list (list.cpp).
std::unique_ptr<Unit> MakeListUnit(Window* window, const UnitDescription& description);

}  // namespace platform
