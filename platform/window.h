// Windows and their units, loaded from the window descriptions that the program carries, and the
// interface kit's operations on them. Units are found by name and read and written as numbered
// properties; events are bound by handler name in the description to routines registered here.
//
// Every call on a unit may come from any thread and costs no round trip to the window thread: the
// state of a unit lives in the unit under its own lock, and its widget catches up on the window
// thread. Only message boxes wait for the window thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "platform/codec.h"

namespace platform {

class Unit;
class Window;
class ExternalDatabase;

// A property value: an integer, a truth value or a Text. Reading converts between them where that
// makes sense (a truth value is 0 or 1, a Text gives its leading integer).
using Value = std::variant<std::int32_t, bool, Text>;

// Properties every unit answers.
inline constexpr int kPropLeft = 0;
inline constexpr int kPropTop = 1;
inline constexpr int kPropWidth = 2;
inline constexpr int kPropHeight = 3;
inline constexpr int kPropTag = 4;
inline constexpr int kPropVisible = 5;
inline constexpr int kPropDisabled = 6;
inline constexpr int kPropMousePointer = 7;
// The kit's own properties.
inline constexpr int kPropText = 8;            // edit box, label, button, frame title
inline constexpr int kPropSelection = 8;       // combo box: counted from 1, 0 = none
inline constexpr int kPropPosition = 8;        // progress bar
inline constexpr int kPropMinimum = 9;         // progress bar
inline constexpr int kPropMaximum = 10;        // progress bar
inline constexpr int kPropInputFilter = 13;    // edit box, combo box text part
inline constexpr int kPropComboDisabled = 33;  // combo box
// The common dialog's properties.
inline constexpr int kPropDialogKind = 8;  // 0 open, 1 save
inline constexpr int kPropDialogFileName = 10;
inline constexpr int kPropDialogExtension = 14;

// Events.
inline constexpr int kEventCreated = 0;  // window: it has been created
inline constexpr int kEventClick = 0;    // button
inline constexpr int kEventChosen = 1;   // combo box: an entry has been picked from the drop-down list

// Event handlers are bound by name: the description names the handler, the program registers the
// routine under that name before the window is loaded. Registering a name again replaces the routine.
using EventHandler = void (*)();
void RegisterEventHandler(std::string_view name, EventHandler handler);

// Creates the window described under name (the description's startup window when name is empty),
// with all its units, raises its creation event and gives the window once the handler has returned.
// Must run on the window thread. A window that cannot be found or created is a fatal error
// ("载入启动窗口失败").
Window* LoadWindow(std::string_view name = {});
// The same without the fatal error: null when the window cannot be found or created.
Window* TryLoadWindow(std::string_view name = {});

// The window most recently loaded from the description of that name (empty: the startup window's),
// from the moment its units exist, so inside its creation handler too; null when none was loaded.
Window* FindWindow(std::string_view name = {});

// The unit of that name (empty: the window itself); null when there is none. Windows and units
// stay valid for the life of the process, after the window has been closed too.
Unit* FindUnit(Window* window, std::string_view name);
// Whether the window is still open (loaded and not yet destroyed).
bool WindowIsOpen(const Window* window);

Value ReadProperty(const Unit* unit, int number);
std::int32_t ReadInteger(const Unit* unit, int number);
bool ReadBool(const Unit* unit, int number);
Text ReadText(const Unit* unit, int number);
// False when the unit does not have that property or the value does not suit it.
bool WriteProperty(Unit* unit, int number, const Value& value);

// The connection of an external-database unit (外部数据库); null for a unit of another kind. It
// belongs to the unit and lives as long as the process.
ExternalDatabase* DatabaseOf(Unit* unit);

// Combo box entries, numbered from 1.
void AddEntry(Unit* comboBox, std::string_view text);
Text EntryText(const Unit* comboBox, std::int32_t entry);  // empty for a missing entry
std::int32_t EntryCount(const Unit* comboBox);

// The multi-column list. Columns and rows are numbered from 1. InsertColumn inserts at position
// (beyond the last: appended) and gives the column's number, 0 on failure. InsertRow appends an empty
// row and gives its number; 0 when the list already holds its row limit, kListRowLimit unless
// SetRowLimit set another, or memory for another row cannot be had. AppendRows appends rows with
// their cells at once, as InsertRow and SetCellText from the first column on would: cells holds
// columns texts for each row, one row after the other (columns at most the list's column count);
// it gives how many rows it appended, fewer than cells holds when the list reaches its row limit.
// RowRoom tells how many more rows the list takes.
std::int32_t InsertColumn(Unit* list, std::int32_t position, std::int32_t width, std::string_view title);
std::int32_t ColumnCount(const Unit* list);
Text ColumnTitle(const Unit* list, std::int32_t column);
std::int32_t ColumnWidth(const Unit* list, std::int32_t column);
std::int32_t InsertRow(Unit* list);
std::int32_t AppendRows(Unit* list, std::span<const std::string_view> cells, std::int32_t columns);
std::int32_t RowRoom(const Unit* list);
bool SetCellText(Unit* list, std::int32_t row, std::int32_t column, std::string_view text);
Text CellText(const Unit* list, std::int32_t row, std::int32_t column);
std::int32_t RowCount(const Unit* list);
// A list holds at most this many rows: about a gigabyte with their four cells and the view.
inline constexpr std::int32_t kListRowLimit = 10'000'000;
void SetRowLimit(Unit* list, std::int32_t rows);

// The kit's message box, modal over owner (null: no owner). Style 0: no icon and the single button
// "确定"; the style's other values as the run time's box. width: negative gives exactly that many
// pixels, positive at least that many, none or 0 the box's own width. Gives the number of the
// button pressed. Any thread: from another thread the call waits until the box has been closed.
std::int32_t KitMessageBox(std::string_view message, std::int32_t style, std::string_view title, Window* owner,
                           std::optional<std::int32_t> width = std::nullopt);

}  // namespace platform
