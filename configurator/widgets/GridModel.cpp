/*
 * Turns a grid page's rows into a Qt table model. SetRows and Sort keep order_, the shown order as
 * indexes into rows_, computed by GridRowOrder from the spec and the current sort state. RowAt
 * maps each shown position through order_, and data, flags and headerData read texts, looks, hints
 * and editability from the spec on every request. Sort also remaps the persistent indexes so the
 * focus and the selection follow their records. The free helpers map cell alignments, measure
 * header captions and show a sort state on a header.
 */
#include "configurator/widgets/GridModel.h"

#include "configurator/binding/GridController.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <numeric>

namespace {

// The colour is made from the three components alone, so it is always fully opaque.
QColor QtColour(const TRgb& rgb) { return QColor(rgb.R, rgb.G, rgb.B); }

} // namespace

Qt::Alignment QtAlignment(TCellAlign align)
{
    switch (align) {
    case TCellAlign::Center: return Qt::AlignCenter;
    case TCellAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    // Left breaks out to the shared return below, which also serves any value the switch does not
    // name.
    case TCellAlign::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

int HeaderCaptionWidth(const QHeaderView& header, int section, bool sortGlyph)
{
    // A header without a model, or a section outside its range, needs no width.
    if (!header.model() || section < 0 || section >= header.count()) return 0;
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = header.orientation();
    if (option.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.section = section;
    const QVariant given = header.model()->headerData(section, header.orientation(), Qt::FontRole);
    QFont font = given.canConvert<QFont>() ? given.value<QFont>() : header.font();
    // Bold is forced on the model's FontRole font as well, so a font given by the model cannot
    // make the measure narrower.
    font.setBold(true);
    option.fontMetrics = QFontMetrics(font);
    option.text = header.model()->headerData(section, header.orientation(), Qt::DisplayRole).toString();
    // Setting any indicator makes the style add the glyph's room to the section size.
    if (sortGlyph || header.isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    const int width = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
    // The header's own size hint is the floor, so the result never comes out below what the header
    // itself asks for.
    return std::max(width, header.sectionSizeHint(section));
}

void ShowSortIndicator(QHeaderView* header, const TSortState& state)
{
    // With no direction only the glyph is hidden; the header's last indicator column and order are
    // left as they were.
    header->setSortIndicatorShown(state.Direction != TSortDirection::None);
    if (state.Direction != TSortDirection::None)
        header->setSortIndicator(state.Column, state.Direction == TSortDirection::Ascending ? Qt::AscendingOrder
                                                                                          : Qt::DescendingOrder);
}

// spec_ is held by reference, so the model reads the page's spec as it is when each call is made.
TGridModel::TGridModel(const TGridSpec& spec, QObject* parent) : QAbstractTableModel(parent), spec_(spec) {}

void TGridModel::SetRows(std::vector<TGridRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // The kept sort state is applied to the new rows inside the reset.
    order_ = GridRowOrder(spec_, rows_, sort_);
    endResetModel();
}

const TGridRow* TGridModel::RowAt(int position) const
{
    // An invalid index has row -1 and lands here, so data and flags give nothing for it.
    if (position < 0 || position >= static_cast<int>(order_.size())) return nullptr;
    return &rows_[static_cast<size_t>(order_[static_cast<size_t>(position)])];
}

int TGridModel::PositionOf(const TFieldLst* record) const
{
    if (!record) return -1;
    // A linear scan in shown order; when several rows show one record, the topmost wins.
    for (size_t p = 0; p < order_.size(); ++p)
        if (rows_[static_cast<size_t>(order_[p])].Record == record) return static_cast<int>(p);
    return -1;
}

void TGridModel::Sort(const TSortState& state)
{
    // Example: before = {2, 0, 1}, and the new order_ is {0, 1, 2}, so positionOf = {0, 1, 2}; a
    // persistent index on row 0 (rows_[2]) moves to positionOf[2] = 2.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> before = order_;
    sort_ = state;
    order_ = GridRowOrder(spec_, rows_, sort_);
    // The focused and selected rows move with their records.
    std::vector<int> positionOf(order_.size());
    // positionOf inverts order_, mapping an index into rows_ to its new shown position.
    for (size_t p = 0; p < order_.size(); ++p) positionOf[static_cast<size_t>(order_[p])] = static_cast<int>(p);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // Indexes on rows outside the old order become invalid instead of pointing at a stranger's
        // row.
        const int row = index.row() >= 0 && index.row() < static_cast<int>(before.size())
                            ? positionOf[static_cast<size_t>(before[static_cast<size_t>(index.row())])]
                            : -1;
        to.append(row >= 0 ? createIndex(row, index.column()) : QModelIndex());
    }
    // The remap must fall between layoutAboutToBeChanged and layoutChanged for views to keep their
    // current cell and selection.
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TGridModel::RowsChanged(int first, int last)
{
    // Example: with 5 rows, RowsChanged(-3, 100) becomes 0..4; with no rows, last is -1 and
    // nothing is emitted.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last || columnCount() == 0) return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void TGridModel::AllRowsChanged() { RowsChanged(0, rowCount() - 1); }

int TGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: child indexes have no rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : spec_.ColumnCount(); }

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    const TGridRow* row = RowAt(index.row());
    const int column = index.column();
    if (!row || column < 0 || column >= spec_.ColumnCount()) return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CellText(spec_, *row, column));
    case StaticTextRole: return QString::fromStdString(CellStaticText(spec_, *row, column));
    case Qt::TextAlignmentRole: return QVariant::fromValue(QtAlignment(spec_.Columns[static_cast<size_t>(column)].Align));
    case Qt::ToolTipRole: {
        const char* hint = spec_.Columns[static_cast<size_t>(column)].Hint;
        return hint ? QVariant(QString::fromUtf8(hint)) : QVariant();
    }
    case Qt::ForegroundRole:
    case StaticColourRole: {
        // Columns without a Look function give no colours and keep the view's default background.
        if (!spec_.Columns[static_cast<size_t>(column)].Look) return {};
        const TCellLook look = CellLook(spec_, *row, column);
        // One branch serves both roles: ForegroundRole takes the text colour, StaticColourRole the
        // colour of the static text.
        const std::optional<TRgb>& colour = role == Qt::ForegroundRole ? look.Text : look.Static;
        return colour ? QVariant(QBrush(QtColour(*colour))) : QVariant();
    }
    case Qt::BackgroundRole: {
        if (!spec_.Columns[static_cast<size_t>(column)].Look) return {};
        // Palette colours are read on every call, so a palette change shows at the next paint.
        switch (CellLook(spec_, *row, column).Background) {
        case TCellBackground::ButtonFace: return QBrush(QGuiApplication::palette().color(QPalette::Button));
        case TCellBackground::Window: return QBrush(QGuiApplication::palette().color(QPalette::Base));
        case TCellBackground::Default: break;
        }
        return {};
    }
    default: return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has captions; the vertical one gets nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= spec_.ColumnCount()) return {};
    const TGridColumn& column = spec_.Columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return QString::fromUtf8(column.Caption);
    // A column's own CaptionAlign wins; without one the caption follows the cells' alignment.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(QtAlignment(column.CaptionAlign.value_or(column.Align)));
    return {};
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    const TGridRow* row = RowAt(index.row());
    if (!row) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Whether a cell can be edited is decided per row and column by CellEditable.
    if (CellEditable(spec_, *row, index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}
