// Window descriptions: the windows a program describes, with their units, read from the texts the
// program hands to the run time.
#include <QJsonArray>
#include <QJsonDocument>
#include <mutex>
#include <set>

#include "platform/qt_text.h"
#include "platform/units.h"

namespace platform {
namespace {

// Guards g_descriptions: a load swaps the whole vector in under it and every lookup walks the
// vector under it.
std::mutex g_descriptionMutex;
std::vector<WindowDescription> g_descriptions;

// The kind a description names; Unknown for a name no kind has.
UnitKind KindNamed(const QString& name) {
  static const std::pair<const char16_t*, UnitKind> kKinds[] = {
      {u"窗口", UnitKind::Window},
      {u"外部数据库", UnitKind::ExternalDatabase},
      {u"通用对话框", UnitKind::CommonDialog},
      {u"窗口EX", UnitKind::Frame},
      {u"分组框EX", UnitKind::GroupBox},
      {u"标签EX", UnitKind::Label},
      {u"按钮EX", UnitKind::Button},
      {u"编辑框EX", UnitKind::EditBox},
      {u"组合框EX", UnitKind::ComboBox},
      {u"进度条EX", UnitKind::ProgressBar},
      {u"超级列表框EX", UnitKind::List},
  };
  // An exact match on the whole kind name, so "窗口EX" finds Frame and not Window.
  for (const auto& [kindName, kind] : kKinds) {
    if (name == QStringView(kindName)) return kind;
  }
  return UnitKind::Unknown;
}

// Absent fields come out empty or 0. False when an event key is not an integer or its handler is
// not a string. For example, {"0": "按下"} gives events[0] = "按下", while a key of "x" rejects the
// unit.
bool ReadUnit(const QJsonObject& object, UnitDescription& unit) {
  const QString kind = object.value("kind").toString();
  unit.name = G(object.value("name").toString());
  unit.kind = KindNamed(kind);
  unit.parent = G(object.value("parent").toString());
  unit.left = object.value("left").toInt();
  unit.top = object.value("top").toInt();
  unit.width = object.value("width").toInt();
  unit.height = object.value("height").toInt();
  unit.settings = object.value("settings").toObject();
  const QJsonObject events = object.value("events").toObject();
  for (auto it = events.begin(); it != events.end(); ++it) {
    bool ok = false;
    const int number = it.key().toInt(&ok);
    if (!ok || !it.value().isString()) return false;
    unit.events[number] = G(it.value().toString());
  }
  // A kind text that names no kind still passes, as Unknown; only a missing kind or a negative
  // size is refused.
  return !kind.isEmpty() && unit.width >= 0 && unit.height >= 0;
}

// One description: {"windows": [{"name", "startup", "kind", geometry, "settings", "events",
// "units": [...]}]}. Unit names are unique within a window and a parent comes before its units.
bool ReadDescription(std::string_view text, std::vector<WindowDescription>& out) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  // A parse error or a top level that is no object rejects the whole text.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonValue windows = document.object().value("windows");
  if (!windows.isArray()) return false;
  for (const QJsonValue& value : windows.toArray()) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    WindowDescription window;
    window.name = G(object.value("name").toString());
    window.startup = object.value("startup").toBool();
    if (!ReadUnit(object, window.window)) return false;
    // The window's own unit goes by the empty name, so FindUnit with an empty name gives the
    // window. The window's name stays in window.name.
    window.window.name.clear();
    // Seeded with the empty name so that units whose parent is the window pass. Holding only
    // earlier units, it refuses a unit whose parent comes later, such as B with parent A listed
    // before A.
    std::set<Text> names{Text()};
    for (const QJsonValue& unitValue : object.value("units").toArray()) {
      UnitDescription unit;
      if (!unitValue.isObject() || !ReadUnit(unitValue.toObject(), unit)) return false;
      if (unit.name.empty() || names.count(unit.name) != 0 || names.count(unit.parent) == 0) return false;
      names.insert(unit.name);
      window.units.push_back(std::move(unit));
    }
    out.push_back(std::move(window));
  }
  return true;
}

}  // namespace

bool LoadWindowDescriptions(std::initializer_list<std::string_view> texts) {
  // Read into a local vector, so any text that fails leaves the windows read before in place.
  std::vector<WindowDescription> descriptions;
  for (const std::string_view text : texts) {
    if (!ReadDescription(text, descriptions)) return false;
  }
  if (descriptions.empty()) return false;
  std::lock_guard lock(g_descriptionMutex);
  g_descriptions = std::move(descriptions);
  return true;
}

const WindowDescription* FindWindowDescription(std::string_view name) {
  std::lock_guard lock(g_descriptionMutex);
  for (const WindowDescription& description : g_descriptions) {
    // The first match across all the texts in order: with an empty name, the first window marked
    // startup.
    if (name.empty() ? description.startup : description.name == name) return &description;
  }
  return nullptr;
}

}  // namespace platform
