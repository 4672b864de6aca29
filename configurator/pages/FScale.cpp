/*
 * Has two layers. TScaleGridFrame puts a tool bar with three actions over a TGridFrame; each
 * action ends any open edit, then resets, copies or pastes the rows, and the copy and paste go
 * through a replaceable clipboard object. TfrScale fills the grid with the document's conversions.
 * It chooses the description column once, at construction, from the last conversion, uses
 * TfrCalcScale as the grid's custom editor, and closes that editor when the frame notice 27
 * arrives.
 */
#include "configurator/pages/FScale.h"

#include "configurator/pages/FCalcScale.h"
#include "configurator/widgets/QtClipboard.h"
#include "configurator/rules/ScaleGridRules.h"
#include "model/uZumo2.h"
#include "platform/ErrorDisplay.h"

#include <QAction>
#include <QIcon>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

// The program's own images (ScaleIcons.qrc), registered once: the pages' library is
// static, so nothing registers them by itself. Outside any namespace, as the
// registration's declaration must be.
static void RegisterScaleIcons()
{
    // A function-local static is initialized only once, so Q_INIT_RESOURCE runs only on the first
    // call, however many pages are built.
    static const bool registered = [] {
        Q_INIT_RESOURCE(ScaleIcons);
        return true;
    }();
    (void)registered;
}

namespace {

// The tool buttons: name, hint, the icon of the desktop's theme and, without a theme
// icon, the program's own image (OwnImage), else the style's.
struct TScaleTool {
    const char* Name;
    const char* Hint;
    const char* ThemeIcon;
    const char* OwnImage;
    QStyle::StandardPixmap StyleIcon;
};
const TScaleTool kScaleTools[] = {
    {"tbSetDefault", "Значения по умолчанию", "edit-undo", nullptr, QStyle::SP_DialogResetButton},
    {"tbCopy2Clipboard", "Копировать в буфер обмена", "edit-copy", ":/icons/edit-copy.png", {}},
    {"tbPasteFromClipboard", "Вставить из буфера обмена", "edit-paste", ":/icons/edit-paste.png", {}},
};

QIcon ToolIcon(const TScaleTool& tool, const QStyle& style)
{
    // The theme icon comes first. When the theme has none, the fallback is the tool's own image if
    // it names one, otherwise the style's standard icon.
    const QIcon fallback = tool.OwnImage ? QIcon(QString::fromLatin1(tool.OwnImage)) : style.standardIcon(tool.StyleIcon);
    return QIcon::fromTheme(QString::fromLatin1(tool.ThemeIcon), fallback);
}

// Whether the last record of a list has a description.
bool LastHasDescription(const TFieldLst* last) { return last && last->Find<TField>("descr"); }

} // namespace

TScaleGridFrame::TScaleGridFrame(QTreeWidget* tree, TZumo2Doc* document, TFieldLst* list, TScaleTableKind kind,
                                 TGridSpec spec, QWidget* parent)
    : TGridFrame(tree, list, std::move(spec), parent),
      document_(document),
      kind_(kind),
      clipboard_(std::make_shared<TQtClipboard>())
{
    RegisterScaleIcons();
    tbScale = new QToolBar(this);
    tbScale->setObjectName("tbScale");
    // The fields below take actions 0, 1 and 2, so reordering kScaleTools would change which field
    // gets which action.
    QAction* actions[std::size(kScaleTools)] = {};
    for (size_t i = 0; i < std::size(kScaleTools); ++i) {
        const TScaleTool& tool = kScaleTools[i];
        QAction* action = tbScale->addAction(ToolIcon(tool, *style()),
                                             QString::fromUtf8(tool.Hint));
        action->setObjectName(tool.Name);
        actions[i] = action;
    }
    tbSetDefault = actions[0];
    tbCopy2Clipboard = actions[1];
    tbPasteFromClipboard = actions[2];
    connect(tbSetDefault, &QAction::triggered, this, platform::Guarded([this] { SetDefaults(); }));
    connect(tbCopy2Clipboard, &QAction::triggered, this, platform::Guarded([this] { CopyToClipboard(); }));
    connect(tbPasteFromClipboard, &QAction::triggered, this, platform::Guarded([this] { PasteFromClipboard(); }));
    // Index 0 puts the tool bar above the grid in the column.
    Column()->insertWidget(0, tbScale);
}

// With no editor open, this returns true without calling EndEdit. Otherwise it returns EndEdit's
// result.
bool TScaleGridFrame::EndOpenEdit() { return !Link()->Editor() || EndEdit(); }

void TScaleGridFrame::RepaintRows()
{
    Model()->AllRowsChanged();
    FitColumns(0, Model()->rowCount() - 1);
}

void TScaleGridFrame::SetDefaults()
{
    if (!EndOpenEdit()) return;
    for (const TGridRow& row : Model()->Rows())
        if (row.Record) row.Record->ResetDefaults();
    RepaintRows();
}

void TScaleGridFrame::CopyToClipboard()
{
    if (!EndOpenEdit()) return;
    CopyScaleTable(kind_, Spec(), Model()->Rows(), *clipboard_);
}

void TScaleGridFrame::PasteFromClipboard()
{
    if (!EndOpenEdit()) return;
    // The destructor of this local object repaints the rows on every way out of the function,
    // including an exception from PasteScaleTable.
    struct TRepaint {
        TScaleGridFrame& Page;
        ~TRepaint() { Page.RepaintRows(); }
    } repaint{*this};
    PasteScaleTable(kind_, Spec(), Model()->Rows(), *document_, *clipboard_, Handle());
}

TfrScale::TfrScale(QTreeWidget* tree, TZumo2Doc* document, QWidget* parent)
    : TScaleGridFrame(tree, document, document, TScaleTableKind::Conversions,
                      ScaleGridSpec(document->ScaleCount() > 0 &&
                                    LastHasDescription(document->ScaleByIndex(document->ScaleCount() - 1))),
                      parent)
{
    setObjectName("frScale");
    // Each open creates a new calculator for the cell's row, parented to the page and built with
    // the page's grid spec.
    Link()->CreateCustomEditor = [this](QWidget*, const TGridRow& row, int) -> QWidget* {
        return new TfrCalcScale(this, Handle(), Spec(), row);
    };
}

// Null when no editor is open or when the open editor is not a TfrCalcScale.
TfrCalcScale* TfrScale::Calculator() const { return qobject_cast<TfrCalcScale*>(Link()->Editor()); }

std::vector<TGridRow> TfrScale::GridRows()
{
    TZumo2Doc* doc = Document();
    // One row for each index from 0 to ScaleCount()-1, each with that conversion as its record.
    return RecordRows(doc->ScaleCount(), [doc](int i) { return doc->ScaleByIndex(i); });
}

void TfrScale::FrameNotify(platform::WPARAM wParam, platform::LPARAM)
{
    // Any other notice is ignored.
    if (wParam != 27) return;
    if (Calculator()) EndEdit();
    // The grid gets the focus back whether or not a calculator was open.
    vtGrid->setFocus(Qt::OtherFocusReason);
}
