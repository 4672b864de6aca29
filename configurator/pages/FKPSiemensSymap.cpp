/*
 * Builds the Siemens Symap page. The table rows give the type, the poll period with its unit and
 * "Активно"; code adds a tab widget with one sheet per SymapTabs entry and, beside it, a list of
 * the block's descriptors. The constructor gathers the controls that follow a descriptor into
 * descriptorControls_ and a smaller set into released_. Load fills the list and selects the first
 * line; each later change of line goes through SelectRegister, which unbinds, binds the new
 * descriptor and shows its values. bound_ remembers the descriptor last bound, and the delegate
 * asks the page for each line's colour whenever the line is painted.
 */
#include "configurator/pages/FKPSiemensSymap.h"

#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uDevProtocols.h"
#include "model/uZumo2_Siemens.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/Format.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace {

using K = TControlKind;

// A single plain panel holds every table row that names a panel.
constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

// The type and "Активно" are bound by code to the selected descriptor.
const TPageRow kRows[] = {
    {.Panel = "paValues", .Name = "cbDevType", .Kind = K::ComboBox, .Key = nullptr, .Caption = "Тип устройства"},
    {.Panel = "paValues", .Name = "cbPeriodM", .Kind = K::SpinEdit, .Key = "PeriodM",
     .Caption = "Период опроса устройства"},
    {.Panel = "paValues", .Name = "cbPeriodUM", .Kind = K::ComboBox, .Key = "PeriodUM", .Beside = true},
    {.Panel = nullptr, .Name = "cbRegisterEnabled", .Kind = K::CheckBox, .Key = nullptr, .Caption = "Активно"},
};

// The bits of a tab page go down two columns of eight.
constexpr int kBitRows = SymapBitCount / 2;

// Paints a line's text grey while its descriptor is not enabled, asking the page when
// the line is painted.
class TRegisterLines : public QStyledItemDelegate {
public:
    // Keeps a reference to the page, read on every paint; the delegate is parented to the list,
    // which lives inside the page.
    TRegisterLines(const TFrKPSiemensSymap& page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base fills the option first, so the colours set below override its default text
        // colour.
        QStyledItemDelegate::initStyleOption(option, index);
        // A paint event carries no error out: a line that cannot be read stays as it is.
        platform::RunGuarded([&] {
            const QColor color = page_.LineColor(index.row());
            option->palette.setColor(QPalette::Text, color);
            // HighlightedText changes only for a disabled descriptor, so a selected disabled line
            // stays grey while a selected enabled line keeps the normal highlight text.
            if (!page_.IsRegisterEnabled(index.row())) option->palette.setColor(QPalette::HighlightedText, color);
        });
    }

private:
    const TFrKPSiemensSymap& page_;
};

} // namespace

const TPageTable TFrKPSiemensSymap::Table{ProtocolPageName(PageKind), kPanels, kRows};

TFrKPSiemensSymap::TFrKPSiemensSymap(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    // Widgets built from kRows are found by name; BuildRegisterList moves cbRegisterEnabled, so it
    // must be looked up before that call.
    cbDevType = Control<QComboBox>("cbDevType");
    lbDevType = Control<QLabel>("lbDevType");
    cbPeriodUM = Control<QComboBox>("cbPeriodUM");
    cbRegisterEnabled = Control<QCheckBox>("cbRegisterEnabled");
    // BuildTabs must come first: BuildRegisterList places pcChannls in its layout.
    BuildTabs();
    BuildRegisterList();

    // The order must pair with SymapDescriptorKeys: the type, then every page's address, then the
    // check boxes page by page and bit by bit. With 16 pages of 16 bits that is 1 + 16 + 256 = 273
    // controls.
    descriptorControls_.push_back(cbDevType);
    for (TSpinEdit* address : seRegAddr) descriptorControls_.push_back(address);
    for (const auto& bits : cbBits) descriptorControls_.insert(descriptorControls_.end(), bits.begin(), bits.end());
    // Only "Активно", the type and the check boxes of pages below SymapFirstPLCTab are released
    // before a rebind; the addresses and the later pages' boxes stay bound until BindRegister
    // binds them again.
    released_ = {cbRegisterEnabled, cbDevType};
    for (int p = 0; p < SymapFirstPLCTab; ++p)
        released_.insert(released_.end(), cbBits[static_cast<size_t>(p)].begin(), cbBits[static_cast<size_t>(p)].end());
}

TParamFrame* TFrKPSiemensSymap::Create(QTreeWidget* tree, TDevice* device, QWidget* host)
{
    // device is tested first so that device->Parent is never read through a null pointer; either
    // failed cast yields no page.
    if (!device || !dynamic_cast<TZumo2SiemensDoc*>(device->Parent) ||
        !dynamic_cast<TDevProtocolSiemensSymap*>(device->ActiveProtocol()))
        return nullptr;
    return MakeFrame<TFrKPSiemensSymap>(tree, device, host);
}

void TFrKPSiemensSymap::BuildTabs()
{
    // The tab widget is made here with the page as parent and placed into a layout later by
    // BuildRegisterList.
    pcChannls = new QTabWidget(this);
    pcChannls->setObjectName("pcChannls");
    for (int p = 0; p < SymapTabCount; ++p) {
        const TSymapTab& tab = SymapTabs()[static_cast<size_t>(p)];
        auto* sheet = new QWidget;
        // "%.2d" pads to two digits: page 3 gets the name "tsChannls03".
        sheet->setObjectName(QString::fromStdString(platform::Format("tsChannls%.2d", p)));
        auto* column = new QVBoxLayout(sheet);

        auto* address = new QGridLayout;
        address->setContentsMargins(0, 0, 0, 0);
        // Extra width goes to column 2, so the address row does not spread across the sheet.
        address->setColumnStretch(2, 1);
        TSpinEdit* edit = NewSpin(sheet, tab.AddressName);
        AddRow(address, edit, "Рег. адр.");
        seRegAddr[static_cast<size_t>(p)] = edit;
        column->addLayout(address);

        QGroupBox* group = NewGroup(sheet, platform::Format("gbBits%.2d", p).c_str(), QString());
        auto* bits = new QGridLayout(group);
        for (int b = 0; b < SymapBitCount; ++b) {
            QCheckBox* check = NewCheck(group, SymapBitName(p, b).c_str(), QStr(SymapBitCaption(p, b)));
            // The bits fill columns top to bottom: with 16 bits kBitRows is 8, so bit 9 goes to
            // row 1, column 1.
            bits->addWidget(check, b % kBitRows, b / kBitRows);
            cbBits[static_cast<size_t>(p)][static_cast<size_t>(b)] = check;
        }
        column->addWidget(group);
        column->addStretch(1);
        // Every sheet starts as a tab; ApplyDevType later keeps only the pages of the selected
        // type.
        pcChannls->addTab(sheet, QString::fromUtf8(tab.Caption));
        tsChannls[static_cast<size_t>(p)] = sheet;
    }
}

void TFrKPSiemensSymap::BuildRegisterList()
{
    auto* area = new QWidget(this);
    area->setObjectName("paRegisters");
    auto* line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 0, 0);

    auto* left = new QVBoxLayout;
    lbSRegisters = new QListWidget(area);
    lbSRegisters->setObjectName("lbSRegisters");
    lbSRegisters->setSelectionMode(QAbstractItemView::SingleSelection);
    lbSRegisters->setItemDelegate(new TRegisterLines(*this, lbSRegisters));
    // The list's width is fixed at 24 average characters of its font.
    lbSRegisters->setFixedWidth(lbSRegisters->fontMetrics().averageCharWidth() * 24);
    QLabel* caption = NewLabel(area, "lbSRegistersCaption", "Устройства");
    caption->setBuddy(lbSRegisters);
    left->addWidget(caption);
    left->addWidget(lbSRegisters, 1);
    line->addLayout(left);

    miRenameRegister = new QAction("Переименовать", lbSRegisters);
    miRenameRegister->setObjectName("miRenameRegister");
    // Stays disabled until SelectRegister finds a selected line.
    miRenameRegister->setEnabled(false);
    lbSRegisters->addAction(miRenameRegister);
    // ActionsContextMenu makes the list's actions its pop-up menu, so the rename item is the whole
    // menu.
    lbSRegisters->setContextMenuPolicy(Qt::ActionsContextMenu);

    // "Активно" above the tab pages of the descriptor it belongs to.
    auto* right = new QVBoxLayout;
    // Moves "Активно" out of the table's column and into the right-hand column above the tabs. The
    // new area goes in just before the column's last item.
    Column()->removeWidget(cbRegisterEnabled);
    right->addWidget(cbRegisterEnabled);
    right->addWidget(pcChannls, 1);
    line->addLayout(right, 1);
    Column()->insertWidget(Column()->count() - 1, area);

    // Both handlers run through platform::Guarded, so an error in SelectRegister or in the rename
    // is handled there and does not leave the slot.
    connect(lbSRegisters, &QListWidget::currentRowChanged, this, platform::Guarded([this] { SelectRegister(); }));
    connect(miRenameRegister, &QAction::triggered, this, platform::Guarded([this] { miRenameRegisterClick(); }));
}

void TFrKPSiemensSymap::FillLists()
{
    // Forgets the bound descriptor, so the next selection is handled as the first one.
    bound_ = -1;
    FillCombo(cbDevType, SymapDeviceTypeItems());
    FillCombo(cbPeriodUM, PeriodUnitItems());
    TProtocolFrame::FillLists();
}

void TFrKPSiemensSymap::Load(TFieldLst* list)
{
    document_ = dynamic_cast<TZumo2SiemensDoc*>(Device()->Parent);
    // Either cast can yield null; the list stays empty unless both the block and the document are
    // present.
    block_ = dynamic_cast<TDevProtocolSiemensSymap*>(Device()->ActiveProtocol());
    {
        // The first line is selected here, and SelectRegister runs once below.
        const QSignalBlocker quiet(lbSRegisters);
        // The blocker keeps clear, addItem and setCurrentRow from firing currentRowChanged, which
        // would call SelectRegister for each step.
        lbSRegisters->clear();
        const int count = block_ && document_ ? block_->RegisterCount() : 0;
        for (int i = 0; i < count; ++i) lbSRegisters->addItem(QStr(RegisterName(i)));
        if (count > 0) {
            lbSRegisters->setCurrentRow(0);
            // The list is made tall enough for every line plus both frame edges: 16 lines of 18 px
            // with a 1 px frame give 290 px.
            lbSRegisters->setMinimumHeight(lbSRegisters->sizeHintForRow(0) * count + 2 * lbSRegisters->frameWidth());
        }
    }
    SelectRegister();
    // The own handlers are attached only after the base Load; ApplyDevType is then called once by
    // hand for the type just loaded.
    TProtocolFrame::Load(list);
    SetChangeHandler(cbDevType, [this](const void*) { ApplyDevType(); });
    SetChangeHandler(cbRegisterEnabled, [this](const void*) { cbRegisterEnabledClick(); });
    ApplyDevType();
}

void TFrKPSiemensSymap::RefreshAll()
{
    TProtocolFrame::RefreshAll();
    // The names are read again from the document, so lines follow renames made elsewhere.
    for (int i = 0; i < lbSRegisters->count(); ++i) lbSRegisters->item(i)->setText(QStr(RegisterName(i)));
    // The repaint makes the delegate read each line's enabled flag again.
    lbSRegisters->viewport()->update();
}

void TFrKPSiemensSymap::SelectRegister()
{
    // RegisterSelectionOf decides, from the current row and bound_, whether a line is selected,
    // which descriptor to bind, whether to unbind first and what bound_ becomes.
    const TRegisterSelection step = RegisterSelectionOf(lbSRegisters->currentRow(), bound_);
    miRenameRegister->setEnabled(step.Selected);
    if (!step.Selected) {
        EnableRegisterControls(false);
        EnableControl(cbRegisterEnabled, false);
    } else if (step.Bind >= 0) {
        if (step.Unbind) UnbindRegister();
        bound_ = step.Bound; // also when the binding fails
        BindRegister(step.Bind);
        // The type and the tabs follow the descriptor's flag, while "Активно" is enabled for any
        // selected line so the flag can be turned on.
        EnableRegisterControls(IsRegisterEnabled(step.Bind));
        EnableControl(cbRegisterEnabled, true);
    }
    // Runs on every path, so the shown tabs always match the type the combo now holds.
    ApplyDevType();
}

void TFrKPSiemensSymap::BindRegister(int index)
{
    // Descriptor 5 binds to the key "SRegisterEnabled05".
    BindControl(cbRegisterEnabled, platform::Format("SRegisterEnabled%.2d", index));
    BindControlsTo(descriptorControls_, block_ ? block_->RegisterByIndex(index) : nullptr, SymapDescriptorKeys());
    // The base Load on the frame's field list shows the newly bound values.
    TProtocolFrame::Load(FieldList);
}

void TFrKPSiemensSymap::UnbindRegister() { UnbindControls(released_); }

bool TFrKPSiemensSymap::IsRegisterEnabled(int index) const
{
    // With no block every descriptor counts as not enabled.
    return block_ && ::IsRegisterEnabled(*block_, index);
}

void TFrKPSiemensSymap::EnableRegisterControls(bool on)
{
    EnableControl(lbDevType, on);
    EnableControl(cbDevType, on);
    EnableControl(pcChannls, on);
}

void TFrKPSiemensSymap::ApplyDevType()
{
    std::optional<int> type;
    // With no item selected (index -1) the type stays empty, and SymapTabsOf chooses the pages for
    // no type.
    if (cbDevType->currentIndex() >= 0) type = cbDevType->currentData().toInt();
    const TSymapTabsShown shown = SymapTabsOf(type);
    // Only the shown pages are tabs: a page merely hidden in the strip could still be
    // reached with Ctrl+Tab, and the strip would scroll as if it took room.
    const bool asShown = pcChannls->count() == shown.Last - shown.First + 1 &&
                         pcChannls->widget(0) == tsChannls[static_cast<size_t>(shown.First)];
    if (!asShown) {
        while (pcChannls->count() > 0) pcChannls->removeTab(0);
        for (int p = shown.First; p <= shown.Last; ++p) {
            const auto at = static_cast<size_t>(p);
            pcChannls->addTab(tsChannls[at], QString::fromUtf8(SymapTabs()[at].Caption));
        }
    }
    // The type's current page is set even when the tabs were not rebuilt.
    pcChannls->setCurrentWidget(tsChannls[static_cast<size_t>(shown.Current)]);
}

void TFrKPSiemensSymap::RenameRegister(int index, const std::string& name)
{
    // Without a Siemens document there is nowhere to store the name, so nothing changes.
    if (!document_) return;
    document_->SetRegisterName(index, name);
    // The line is read back from the document, so it shows the name as stored, which can differ
    // from the text entered.
    if (QListWidgetItem* line = lbSRegisters->item(index)) line->setText(QStr(RegisterName(index)));
}

void TFrKPSiemensSymap::miRenameRegisterClick()
{
    const int index = lbSRegisters->currentRow();
    // -1 means no line is selected, so there is nothing to rename.
    if (index < 0) return;
    platform::InputRequest request;
    request.caption = "Вопрос";
    request.prompt = "Введите название устройства";
    request.value = lbSRegisters->item(index)->text().toStdString();
    // RegisterRenamedTo yields a name only for confirmed input it accepts; otherwise the dialog
    // leaves everything as it was.
    if (const std::optional<std::string> name = RegisterRenamedTo(platform::ShowInputQuery(request)))
        RenameRegister(index, *name);
}

void TFrKPSiemensSymap::cbRegisterEnabledClick()
{
    // Reads the flag already stored by the change cycle, not the check box's own state.
    EnableRegisterControls(IsRegisterEnabled(lbSRegisters->currentRow()));
    lbSRegisters->viewport()->update();
}

std::string TFrKPSiemensSymap::RegisterName(int index) const
{
    // Without a document every line's name is empty.
    return document_ ? ::RegisterName(*document_, index) : std::string();
}

QColor TFrKPSiemensSymap::LineColor(int index) const
{
    const QPalette& palette = lbSRegisters->palette();
    // The Active and Disabled colour groups of the list's own palette give the enabled and the
    // greyed text colour.
    return IsRegisterEnabled(index) ? palette.color(QPalette::Active, QPalette::Text)
                                    : palette.color(QPalette::Disabled, QPalette::Text);
}

namespace {

// Only over the block of a Siemens document's device: the page needs the register names.
const TProtocolPageClass<TFrKPSiemensSymap> kPage(&TFrKPSiemensSymap::Create);

} // namespace
