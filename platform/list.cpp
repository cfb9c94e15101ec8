// The interface kit's multi-column list (超级列表框EX): its columns, the rows in a row store that any
// thread appends to, and the table view that shows them through a model of its own.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <new>

#include "platform/controls.h"
#include "platform/qt_text.h"
#include "platform/row_store.h"
#include "platform/runtime.h"

namespace platform {
namespace {

class ListUnit;

class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(ListUnit* unit, QObject* parent) : QAbstractTableModel(parent), unit_(unit) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shownRows; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(titles.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(titles.size())) {
      return titles[section];
    }
    return {};
  }
  void ResetColumns(std::vector<QString> columns) {
    beginResetModel();
    titles = std::move(columns);
    endResetModel();
  }
  void CatchUp(int rows, bool cellsChanged) {
    if (rows > shownRows) {
      beginInsertRows({}, shownRows, rows - 1);
      shownRows = rows;
      endInsertRows();
    } else if (rows < shownRows) {
      beginResetModel();
      shownRows = rows;
      endResetModel();
    }
    if (cellsChanged && shownRows > 0 && !titles.empty()) {
      emit dataChanged(index(0, 0), index(shownRows - 1, static_cast<int>(titles.size()) - 1), {Qt::DisplayRole});
    }
  }

  std::vector<QString> titles;
  int shownRows = 0;

 private:
  ListUnit* unit_;
};

class ListUnit final : public Unit {
 public:
  using Unit::Unit;

  struct Column {
    Text title;
    std::int32_t width;
  };

  std::int32_t AddColumn(std::int32_t position, std::int32_t width, std::string_view title) {
    std::int32_t number;
    {
      std::lock_guard lock(mutex_);
      if (columns_.size() >= 1024) return 0;
      std::size_t at = position < 1 ? columns_.size() : std::min<std::size_t>(position - 1, columns_.size());
      columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), Column{Text(title), std::max(width, 0)});
      number = static_cast<std::int32_t>(at + 1);
      ++columnsVersion_;
      columnCount_ = static_cast<std::int32_t>(columns_.size());
    }
    Changed();
    return number;
  }
  std::int32_t Columns() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(columns_.size());
  }
  Column ColumnAt(std::int32_t column) const {
    std::lock_guard lock(mutex_);
    if (column < 1 || static_cast<std::size_t>(column) > columns_.size()) return {{}, 0};
    return columns_[column - 1];
  }
  std::int32_t AddRow() {
    const std::int32_t row = store_.AppendRow();
    if (row != 0) Changed();
    return row;
  }
  std::int32_t AddRows(std::span<const std::string_view> cells, std::int32_t columns) {
    if (columns < 1 || columns > columnCount_.load(std::memory_order_relaxed)) return 0;
    std::int32_t rows = 0;
    try {
      rows = store_.AppendRows(cells, static_cast<std::size_t>(columns));
    } catch (const std::bad_alloc&) {
      FatalAllocationError(0);
    }
    if (rows != 0) Changed();
    return rows;
  }
  void SetRowLimit(std::int32_t rows) { store_.SetRowLimit(rows); }
  std::int32_t RowRoom() const { return store_.RowRoom(); }
  bool SetCell(std::int32_t row, std::int32_t column, std::string_view text) {
    if (column < 1 || column > columnCount_.load(std::memory_order_relaxed)) return false;
    try {
      if (!store_.SetCell(row, column, text)) return false;
    } catch (const std::bad_alloc&) {
      FatalAllocationError(static_cast<std::int64_t>(text.size()));
    }
    if (!cellsChanged_.load(std::memory_order_relaxed)) cellsChanged_ = true;
    Changed();
    return true;
  }
  Text Cell(std::int32_t row, std::int32_t column) const { return store_.Cell(row, column); }
  std::int32_t Rows() const { return store_.RowCount(); }

 protected:
  QWidget* MakeWidget(QWidget* parent) override {
    // A table without grid or row headings: unlike a tree view, it does not lay out every row
    // again when rows are appended, which a list of a million rows would feel.
    auto* view = new QTableView(parent);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(view->fontMetrics().height() + 4);
    QHeaderView* columns = view->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    model_ = new ListModel(this, view);
    view->setModel(model_);
    return view;
  }
  void Sync() override {
    Unit::Sync();
    std::vector<Column> columns;
    bool columnsChanged = false;
    {
      std::lock_guard lock(mutex_);
      if (columnsVersion_ != shownColumnsVersion_) {
        columns = columns_;
        shownColumnsVersion_ = columnsVersion_;
        columnsChanged = true;
      }
    }
    auto* view = static_cast<QTableView*>(widget_.data());
    if (columnsChanged) {
      std::vector<QString> titles;
      for (const Column& column : columns) titles.push_back(Q(column.title));
      model_->ResetColumns(std::move(titles));
      for (std::size_t i = 0; i < columns.size(); ++i) view->setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    model_->CatchUp(store_.RowCount(), cellsChanged_.exchange(false));
  }

 private:
  friend class ListModel;
  RowStore store_{kListRowLimit};
  std::vector<Column> columns_;
  std::uint64_t columnsVersion_ = 0, shownColumnsVersion_ = 0;
  std::atomic<bool> cellsChanged_{false};
  std::atomic<std::int32_t> columnCount_{0};  // read without the lock on every cell written
  ListModel* model_ = nullptr;
};

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Q(unit_->Cell(index.row() + 1, index.column() + 1));
}

ListUnit* AsList(const Unit* unit) { return UnitOfKind<UnitKind::List, ListUnit>(unit); }

}  // namespace

std::unique_ptr<Unit> MakeListUnit(Window* window, const UnitDescription& description) {
  return std::make_unique<ListUnit>(window, description);
}

std::int32_t InsertColumn(Unit* list, std::int32_t position, std::int32_t width, std::string_view title) {
  ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->AddColumn(position, width, title) : 0;
}

std::int32_t ColumnCount(const Unit* list) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Columns() : 0;
}

Text ColumnTitle(const Unit* list, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->ColumnAt(column).title : Text();
}

std::int32_t ColumnWidth(const Unit* list, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->ColumnAt(column).width : 0;
}

std::int32_t InsertRow(Unit* list) {
  ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->AddRow() : 0;
}

std::int32_t AppendRows(Unit* list, std::span<const std::string_view> cells, std::int32_t columns) {
  ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->AddRows(cells, columns) : 0;
}

std::int32_t RowRoom(const Unit* list) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->RowRoom() : 0;
}

bool SetCellText(Unit* list, std::int32_t row, std::int32_t column, std::string_view text) {
  ListUnit* unit = AsList(list);
  return unit != nullptr && unit->SetCell(row, column, text);
}

Text CellText(const Unit* list, std::int32_t row, std::int32_t column) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Cell(row, column) : Text();
}

std::int32_t RowCount(const Unit* list) {
  const ListUnit* unit = AsList(list);
  return unit != nullptr ? unit->Rows() : 0;
}

void SetRowLimit(Unit* list, std::int32_t rows) {
  if (ListUnit* unit = AsList(list)) unit->SetRowLimit(rows);
}

}  // namespace platform
