/*
 * Joins a Qt table view to a grid controller. TGridView turns key and mouse events into controller
 * calls, each run through platform::RunGuarded, and keeps the current cell on a cell the
 * controller lets take the focus. TGridFrame builds the view, its TGridModel, the TFieldEditLink
 * delegate and the controller, all over its own grid spec. The controller reaches back through
 * TView, which reads rows and the focus from the model and view and opens edits through the link.
 * Column widths fit the cell texts but never drop below a floor made of the spec's MinWidth and
 * the header caption's width.
 */
#include "configurator/widgets/GridFrame.h"

#include "configurator/widgets/FAutoIncView.h"
#include "platform/ErrorDisplay.h"
#include "platform/qt/QtWindows.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// A key event of Qt as the controller takes it.
TGridKey GridKeyOf(const QKeyEvent& event)
{
    TGridKey key;
    // Anything but a release counts as a press, so the controller sees both halves of each key.
    key.Press = event.type() != QEvent::KeyRelease;
    key.AutoRepeat = event.isAutoRepeat();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    key.Alt = modifiers.testFlag(Qt::AltModifier);
    key.Ctrl = modifiers.testFlag(Qt::ControlModifier);
    key.Shift = modifiers.testFlag(Qt::ShiftModifier);
    const int code = event.key();
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key.Code = TGridKeyCode::Enter; break;
    case Qt::Key_F2: key.Code = TGridKeyCode::F2; break;
    case Qt::Key_F3: key.Code = TGridKeyCode::F3; break;
    case Qt::Key_Escape: key.Code = TGridKeyCode::Escape; break;
    case Qt::Key_Left: key.Code = TGridKeyCode::Left; break;
    case Qt::Key_Right: key.Code = TGridKeyCode::Right; break;
    case Qt::Key_Up: key.Code = TGridKeyCode::Up; break;
    case Qt::Key_Down: key.Code = TGridKeyCode::Down; break;
    case Qt::Key_Delete: key.Code = TGridKeyCode::Delete; break;
    default:
        // The keypad's digits carry these same key codes and differ only by the keypad modifier.
        if (code >= Qt::Key_0 && code <= Qt::Key_9) {
            // The digit keys and the keypad's; not as a part of a shortcut.
            if (!key.Alt && !key.Ctrl) {
                key.Code = TGridKeyCode::Digit;
                key.Digit = code - Qt::Key_0;
            }
        } else if (code > 0 && code < 0x110000) {
            key.Code = GridLetterKey(static_cast<char32_t>(code));
        }
        break;
    }
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------
// The view

TGridView::TGridView(QWidget* parent) : QTableView(parent)
{
    // Edit triggers are off, so an edit opens only when the controller asks for one through
    // StartEdit, which calls edit(). Tab navigation is off, so Tab is not spent on moving between
    // cells.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
}

bool TGridView::Run(const std::function<bool()>& command)
{
    bool taken = true;
    // taken starts true, so a command that does not return through RunGuarded leaves the event
    // taken rather than handing it to QTableView.
    platform::RunGuarded([&] { taken = command(); });
    return taken;
}

bool TGridView::event(QEvent* event)
{
    // Accepting the ShortcutOverride makes Qt deliver these Alt combinations to keyPressEvent
    // instead of firing a shortcut or mnemonic. This happens only for grids whose commands take
    // keys.
    if (event->type() == QEvent::ShortcutOverride && controller_ && controller_->Spec().Commands.TakesKeys()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers().testFlag(Qt::AltModifier)) {
            switch (GridKeyOf(*key).Code) {
            case TGridKeyCode::A:
            case TGridKeyCode::D:
            case TGridKeyCode::Left:
            case TGridKeyCode::Right:
            case TGridKeyCode::Up:
            case TGridKeyCode::Down:
            case TGridKeyCode::Delete: event->accept(); return true;
            default: break;
            }
        }
    }
    return QTableView::event(event);
}

void TGridView::keyPressEvent(QKeyEvent* event)
{
    // The controller sees the key first; only what it declines reaches the table's own handling,
    // such as cursor moves.
    if (controller_ && Run([&] { return controller_->Key(GridKeyOf(*event)); })) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TGridView::keyReleaseEvent(QKeyEvent* event)
{
    // Releases take the same route, so the controller can consume the release of a key it handled
    // on press.
    if (controller_ && Run([&] { return controller_->Key(GridKeyOf(*event)); })) {
        event->accept();
        return;
    }
    QTableView::keyReleaseEvent(event);
}

void TGridView::focusOutEvent(QFocusEvent* event)
{
    // The controller hears of the lost focus before the view's own handling runs.
    if (controller_) controller_->FocusLost();
    QTableView::focusOutEvent(event);
}

void TGridView::mousePressEvent(QMouseEvent* event)
{
    // A refused commit keeps its editor open: a click elsewhere does not drop it.
    if (state() == QAbstractItemView::EditingState) {
        event->accept();
        return;
    }
    // The current cell before the click, so a click on a row with no focusable cell can put the
    // cursor back.
    const QPersistentModelIndex before = currentIndex();
    QTableView::mousePressEvent(event);
    KeepCurrentFocusable(before);
}

void TGridView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    // Only a left-button release over a cell reaches the controller, and it gets the modifiers in
    // the order Ctrl, Shift, Alt.
    if (!controller_ || event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    Run([&] {
        return controller_->MouseRelease(modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier),
                                         modifiers.testFlag(Qt::AltModifier));
    });
}

void TGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The double click may have made an unfocusable cell current; the cursor moves off it before
    // the controller acts.
    KeepCurrentFocusable();
    if (!controller_ || event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) return;
    Run([&] { return controller_->MouseDoubleClick(); });
}

QModelIndex TGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The table picks the target first; it stands when there is no controller, no valid target, or
    // the target may take the focus.
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!controller_ || !next.isValid() || controller_->CanFocus(next.row(), next.column())) return next;
    // Moves towards the left (Left, Previous, Home) search leftwards first and everything else
    // rightwards, then the other way. For example, Right landing on column 3 of 0..4, with 3 and 4
    // unfocusable, then tries 3 and then 2.
    const int step = action == MoveLeft || action == MovePrevious || action == MoveHome ? -1 : 1;
    const int columns = model()->columnCount();
    for (int direction : {step, -step})
        for (int c = next.column(); c >= 0 && c < columns; c += direction)
            if (controller_->CanFocus(next.row(), c)) return model()->index(next.row(), c);
    // A row that takes no focus at all (a page or a jump to the end landed there): the
    // nearest row that does, on the cursor's way first, in the column nearest to its.
    const QModelIndex current = currentIndex();
    // If the whole row takes no focus and it is the current row, the cursor stays where it is.
    if (!current.isValid() || next.row() == current.row()) return current;
    // Rows beyond the target in the cursor's direction are searched first, then the rows back the
    // other way.
    const int way = next.row() > current.row() ? 1 : -1;
    for (int direction : {way, -way})
        for (int r = next.row() + direction; r >= 0 && r < model()->rowCount(); r += direction) {
            const int first = controller_->FirstColumn(r);
            const int last = controller_->LastColumn(r);
            // A row whose first column is past its last has no cell to focus.
            if (first > last) continue;
            // The search starts from the target's column clamped into the row's range. For
            // example, column 0 with a range of 2..4 starts at 2 and scans right to 4.
            for (int c = std::clamp(next.column(), first, last); c <= last; ++c)
                if (controller_->CanFocus(r, c)) return model()->index(r, c);
        }
    // When no row can take the focus, the cursor does not move.
    return current;
}

QItemSelectionModel::SelectionFlags TGridView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // One selected row, the focused one; Ctrl never deselects it.
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QTableView::selectionCommand(index, event);
    // Any other case clears the selection and selects the index's whole row, so Ctrl-clicks cannot
    // toggle it; mouse releases keep the table's behaviour.
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void TGridView::KeepCurrentFocusable(const QModelIndex& before)
{
    const QModelIndex current = currentIndex();
    // There is nothing to correct without a controller, without a current cell, or when the
    // current cell is focusable.
    if (!controller_ || !current.isValid() || controller_->CanFocus(current.row(), current.column())) return;
    const int columns = model()->columnCount();
    // Unlike moveCursor, this searches rightwards first, whatever the way the cursor came.
    for (int direction : {1, -1})
        for (int c = current.column(); c >= 0 && c < columns; c += direction)
            if (controller_->CanFocus(current.row(), c)) {
                // Setting it with ClearAndSelect | Rows keeps the selection at the one row of the
                // current cell.
                selectionModel()->setCurrentIndex(model()->index(current.row(), c),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
    // A row that takes no focus at all: the cell before stays current.
    if (before.isValid() && before != current)
        selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------------------------
// The page

// The grid as the controller sees it.
class TGridFrame::TView : public IGridView {
public:
    explicit TView(TGridFrame& frame) : frame_(frame) {}

    int RowCount() const override { return frame_.model_->rowCount(); }
    // RowAt's result is dereferenced unchecked, so position must lie in 0..RowCount() - 1.
    const TGridRow& Row(int position) const override { return *frame_.model_->RowAt(position); }
    int FocusedRow() const override
    {
        const QModelIndex current = frame_.vtGrid->currentIndex();
        // -1 for both the row and the column when no cell is current.
        return current.isValid() ? current.row() : -1;
    }
    int FocusedColumn() const override
    {
        const QModelIndex current = frame_.vtGrid->currentIndex();
        return current.isValid() ? current.column() : -1;
    }
    void Focus(int position, int column) override { frame_.FocusCell(position, column); }
    // An edit counts as open exactly while the link holds an editor.
    bool Editing() const override { return frame_.link_->Editor() != nullptr; }
    void StartEdit(int digit) override
    {
        const QModelIndex current = frame_.vtGrid->currentIndex();
        // Only cells the model flags editable open; edit() then builds the editor through the
        // link's createEditor.
        if (!current.isValid() || !frame_.model_->flags(current).testFlag(Qt::ItemIsEditable)) return;
        frame_.vtGrid->scrollTo(current);
        frame_.vtGrid->edit(current);
        // BeginEdit runs only when an editor actually appeared, passing the typed digit on to it.
        if (frame_.link_->Editor()) frame_.link_->BeginEdit(digit);
    }
    void RowsStored(int first, int last) override
    {
        // Only the stored rows are repainted and measured; FitColumns can widen columns but never
        // narrows them.
        frame_.model_->RowsChanged(first, last);
        frame_.FitColumns(first, last);
    }

private:
    TGridFrame& frame_;
};

TGridFrame::TGridFrame(QTreeWidget* tree, TFieldLst* fieldList, TGridSpec spec, QWidget* parent)
    : TParamFrame(tree, fieldList, parent), spec_(std::move(spec))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    vtGrid = new TGridView(this);
    vtGrid->setObjectName("vtGrid");
    // The model must exist before the link, which keeps a reference to it.
    model_ = new TGridModel(spec_, this);
    vtGrid->setModel(model_);
    link_ = new TFieldEditLink(spec_, *model_, *vtGrid);
    vtGrid->setItemDelegate(link_);
    view_ = std::make_unique<TView>(*this);
    // The controller keeps a reference to *view_, so view_ is made first.
    controller_ = std::make_unique<TGridController>(*view_, spec_, AutoIncView());
    vtGrid->SetController(controller_.get());

    QHeaderView* rows = vtGrid->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: the font's line height plus 6 pixels of spacing.
    rows->setDefaultSectionSize(vtGrid->fontMetrics().height() + 6);
    QHeaderView* header = vtGrid->horizontalHeader();
    header->setMinimumSectionSize(5);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(spec_.Commands.HeaderSort);
    header->setSortIndicatorShown(false);
    header->setSectionsMovable(spec_.ColumnsMovable);
    for (int c = 0; c < spec_.ColumnCount(); ++c) {
        const TGridColumn& column = spec_.Columns[static_cast<size_t>(c)];
        if (column.Hidden) {
            vtGrid->setColumnHidden(c, true);
            continue;
        }
        // Width, else MinWidth, else the header's current size, raised to the floor. For example,
        // Width 0, MinWidth 40 and a 55-pixel caption give 55.
        int width = column.Width > 0 ? column.Width : column.MinWidth;
        if (width <= 0) width = header->sectionSize(c);
        header->resizeSection(c, std::max(width, ColumnFloor(c)));
    }
    // A drag below the floor is pushed back; the resize this triggers reports the floor itself, so
    // it stops there.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section < 0 || section >= spec_.ColumnCount() || vtGrid->isColumnHidden(section)) return;
        const int minimum = ColumnFloor(section);
        if (size < minimum) vtGrid->horizontalHeader()->resizeSection(section, minimum);
    });
    // A new font or style may make the captions wider.
    header->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { platform::RunGuarded([&] { HeaderClicked(section); }); });
    connect(link_, &TFieldEditLink::RowStored, this, [this](int position) {
        // A store from the page's own editor refreshes and measures that one row; FitAfterEdit
        // also narrows every column to its contents.
        view_->RowsStored(position, position);
        if (spec_.FitAfterEdit) FitColumnsToContents();
    });
    connect(link_, &TFieldEditLink::EditClosed, this, [this](bool rebuild) {
        // The rebuild is posted, not run here, so it happens after the edit's closing has
        // finished.
        if (rebuild) platform::PostMessage(handle_, platform::WM_FRAME_NOTIFY, 0, 0);
    });
    column_->addWidget(vtGrid, 1);
    AddGrid(vtGrid);

    if (spec_.Help != TGridHelp::None) {
        QStringList lines;
        // The help text is built whenever Help is not None but shown only for Shown, so it can be
        // toggled later.
        for (const char* line : GridHelpLines) lines << QString::fromUtf8(line);
        if (spec_.HelpExtra) lines << QString::fromUtf8(spec_.HelpExtra);
        lbHelp = new QLabel(lines.join('\n'), this);
        lbHelp->setObjectName("lbHelp");
        lbHelp->setVisible(spec_.Help == TGridHelp::Shown);
        column_->addWidget(lbHelp);
    }
    if (spec_.Fit == TGridFit::HoldsRows) {
        // The scroll bars are off because SetRows fixes the height to hold every row.
        vtGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        vtGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // A few rows at least; the host scrolls below that.
        vtGrid->setMinimumHeight(header->sizeHint().height() + 5 * rows->defaultSectionSize() + 2 * vtGrid->frameWidth());
    }

    // Only WM_FRAME_NOTIFY is handled; any other message returns 0 untouched.
    handle_ = platform::qt::RegisterWidget(this, [this](platform::HWND, platform::UINT msg, platform::WPARAM wParam,
                                                        platform::LPARAM lParam) -> platform::LRESULT {
        if (msg == platform::WM_FRAME_NOTIFY) platform::RunGuarded([&] { FrameNotify(wParam, lParam); });
        return 0;
    });
}

TGridFrame::~TGridFrame()
{
    // Messages posted to the page are dropped from here on; the grid, its editor and the
    // link go before the grid spec and the controller they use, storing nothing more.
    platform::qt::UnregisterWidget(this);
    // Detached first, so events during the teardown reach no controller.
    vtGrid->SetController(nullptr);
    // An open editor closes without storing before the grid goes.
    link_->CancelEdit();
    delete vtGrid;
}

// Nothing to do on this page; the posted rebuild request ends here.
void TGridFrame::FrameNotify(platform::WPARAM, platform::LPARAM) {}

void TGridFrame::Load(TFieldLst* list)
{
    // The rows are rebuilt from GridRows on each load.
    SetRows(GridRows());
    // Only a page that also binds controls runs the binding's Load.
    if (!TableControls().empty() || !Controls().empty()) TParamFrame::Load(list);
}

void TGridFrame::RefreshAll()
{
    TParamFrame::RefreshAll();
    // The binding refreshes first, then the model reports every row changed, so the grid reads
    // fresh values.
    model_->AllRowsChanged();
}

void TGridFrame::SetRows(std::vector<TGridRow> rows)
{
    model_->SetRows(std::move(rows));
    // With no rows, last is -1 and the columns only keep their floors.
    FitColumns(0, model_->rowCount() - 1);
    if (spec_.Fit == TGridFit::HoldsRows) {
        // Header, rows and both frame edges. For example, a 24-pixel header, 3 rows of 22 and a
        // frame of 1 give 24 + 66 + 2 = 92.
        const int height = vtGrid->horizontalHeader()->sizeHint().height() +
                           model_->rowCount() * vtGrid->verticalHeader()->defaultSectionSize() + 2 * vtGrid->frameWidth();
        vtGrid->setFixedHeight(height);
    }
}

void TGridFrame::FocusCell(int position, int column)
{
    const QModelIndex index = model_->index(position, column);
    if (!index.isValid()) return;
    vtGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vtGrid->scrollTo(index);
}

bool TGridFrame::FocusRecord(const TFieldLst* record, int column, bool centre)
{
    // A record that is not shown moves nothing and returns false.
    const int position = model_->PositionOf(record);
    if (position < 0) return false;
    FocusCell(position, column);
    // FocusCell scrolled only as far as needed; this scroll brings the row to the middle of the
    // view.
    if (centre) vtGrid->scrollTo(model_->index(position, column), QAbstractItemView::PositionAtCenter);
    vtGrid->setFocus(Qt::OtherFocusReason);
    return true;
}

// This only widens the columns, starting from their current widths.
void TGridFrame::FitColumns(int first, int last) { FitColumnWidths(first, last, false); }

// This starts each column from its floor, so a column may also shrink to its contents.
void TGridFrame::FitColumnsToContents() { FitColumnWidths(0, model_->rowCount() - 1, true); }

int TGridFrame::ColumnFloor(int column) const
{
    if (column < 0 || column >= spec_.ColumnCount()) return 0;
    // The floor is the larger of the spec's MinWidth and the caption width measured by
    // HeaderCaptionWidth.
    const int caption = HeaderCaptionWidth(*vtGrid->horizontalHeader(), column, spec_.Commands.HeaderSort);
    return std::max(spec_.Columns[static_cast<size_t>(column)].MinWidth, caption);
}

void TGridFrame::FitColumnWidths(int first, int last, bool narrow)
{
    // The row range is clipped to the rows that exist; an empty result leaves first greater than
    // last.
    first = std::max(first, 0);
    last = std::min(last, model_->rowCount() - 1);
    QHeaderView* header = vtGrid->horizontalHeader();
    const QFontMetrics metrics = vtGrid->fontMetrics();
    // Where the font's digits share one width, texts of digits alone are as wide as
    // they are long: only the longest of them is measured.
    bool uniformDigits = true;
    for (char d = '1'; d <= '9' && uniformDigits; ++d)
        uniformDigits = metrics.horizontalAdvance(QChar(d)) == metrics.horizontalAdvance(QChar('0'));
    const auto digitsOnly = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    std::unordered_map<std::string, int> measured; // texts repeat down a column
    const auto measure = [&](std::string text) {
        auto it = measured.find(text);
        if (it == measured.end()) {
            const int advance = metrics.horizontalAdvance(QString::fromStdString(text));
            it = measured.emplace(std::move(text), advance).first;
        }
        return it->second;
    };
    for (int c = 0; c < spec_.ColumnCount(); ++c) {
        const TGridColumn& column = spec_.Columns[static_cast<size_t>(c)];
        if (column.Hidden) continue;
        const int floor = ColumnFloor(c);
        // A column without TextPad is not fitted to its texts.
        if (column.TextPad <= 0 || first > last) {
            // No texts to fit to: the column only keeps its floor.
            if (header->sectionSize(c) < floor) header->resizeSection(c, floor);
            continue;
        }
        int width = narrow ? floor : std::max(header->sectionSize(c), floor);
        std::string longestDigits;
        for (int p = first; p <= last; ++p) {
            std::string text = CellWidthText(spec_, *model_->RowAt(p), c);
            // Texts made only of digits are set aside, and only the longest one is kept. For
            // example, "7", "120" and "45" lead to measuring "120" alone.
            if (uniformDigits && digitsOnly(text)) {
                if (text.size() > longestDigits.size()) longestDigits = std::move(text);
                continue;
            }
            width = std::max(width, measure(std::move(text)) + column.TextPad);
        }
        if (!longestDigits.empty()) width = std::max(width, measure(std::move(longestDigits)) + column.TextPad);
        // Widening always applies; in narrow mode the width is also set when it shrinks.
        if (width > header->sectionSize(c) || (narrow && width != header->sectionSize(c)))
            header->resizeSection(c, width);
    }
}

void TGridFrame::HeaderClicked(int column)
{
    // The signal fires only for clickable sections, but the spec is checked again here.
    if (!spec_.Commands.HeaderSort) return;
    // The next sort state comes from the model's current state and the clicked column.
    const TSortState state = NextSortState(model_->SortState(), column);
    model_->Sort(state);
    ShowSortIndicator(vtGrid->horizontalHeader(), state);
}

QWidget* TGridFrame::HostViewport() const
{
    // The page's parent is either the scroll area itself, giving its viewport, or the viewport of
    // a scroll area; any other parent gives none.
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) return area->viewport();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent)
        return parent;
    return nullptr;
}

void TGridFrame::FitHeight()
{
    // Only FillsHost pages with a scrolling host follow the host; all others size as the binding
    // does.
    QWidget* host = spec_.Fit == TGridFit::FillsHost ? HostViewport() : nullptr;
    if (!host) {
        TParamFrame::FitHeight();
        return;
    }
    // The filter moves to a new host, so Resize events come from the current host only.
    if (watchedHost_ != host) {
        if (watchedHost_) watchedHost_->removeEventFilter(this);
        watchedHost_ = host;
        host->installEventFilter(this);
    }
    // The width stays; the height fills the host but never drops below what the page needs.
    resize(width(), std::max(host->height(), minimumSizeHint().height()));
}

bool TGridFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A font or style change may widen the captions and texts, so the columns are refitted over
    // all rows.
    if (watched == vtGrid->horizontalHeader() &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitColumns(0, model_->rowCount() - 1);
    // The page follows the host's height on every resize, with the same floor as FitHeight.
    if (watched == watchedHost_ && event->type() == QEvent::Resize)
        resize(width(), std::max(watchedHost_->height(), minimumSizeHint().height()));
    // The filter never consumes an event; every event goes on to the binding's filter.
    return TParamFrame::eventFilter(watched, event);
}
