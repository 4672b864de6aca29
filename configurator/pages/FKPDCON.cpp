/*
 * Builds the DCON protocol page as a grid page with bound controls above the grid. The base grid
 * frame owns vtGrid, and the constructor moves it into the gbParamTU group placed under the
 * table-built controls. FillLists fills the module-type and period-unit combos; the module list
 * depends on whether the device is a Tramel-5141 device. Load binds the values and applies the
 * enable and show rules once, and UpdateControls reapplies them from the currently selected module
 * type.
 */
#include "configurator/pages/FKPDCON.h"

#include "configurator/pages/ProtocolFrame.h"
#include "configurator/rules/DconPage.h"
#include "configurator/rules/ProtocolPageRules.h"
#include "configurator/widgets/PageBuilder.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

const TPageRow kRows[] = {
    {.Panel = "paValues", .Name = "cb0801", .Kind = K::ComboBox, .Key = "0801", .Caption = "Тип устройства"},
    {.Panel = "paValues", .Name = "ch0802", .Kind = K::CheckBox, .Key = "0802",
     .Caption = "Выдавать ТИТ без преобразования"},
    {.Panel = "paValues", .Name = "ed0803", .Kind = K::SpinEdit, .Key = "0803", .Caption = "Удерживать ТУ не менее",
     .Unit = "мс"},
    {.Panel = "paValues", .Name = "ed0806", .Kind = K::SpinEdit, .Key = "0806", .Caption = "Период опроса устройства"},
    {.Panel = "paValues", .Name = "cb0807", .Kind = K::ComboBox, .Key = "0807", .Beside = true},
};

constexpr int kMinimumWidth = 500;

} // namespace

const TPageTable TfrKPDCON::Table{ProtocolPageName(PageKind), kPanels, kRows};

// grendal_ is fixed at construction, and a null device counts as not Tramel-5141.
TfrKPDCON::TfrKPDCON(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TGridFrame(tree, device, DconRelayGridSpec(), parent), device_(device),
      grendal_(device && IsGrendalDevice(*device))
{
    setObjectName("frKPDCON");

    // The five controls above the group that takes the grid.
    Column()->removeWidget(vtGrid);
    const TPageControls made = BuildPage(*this, *Column(), Table);
    cb0801 = made.Get<QComboBox>("cb0801");
    ch0802 = made.Get<QCheckBox>("ch0802");
    ed0803 = made.Get<TSpinEdit>("ed0803");
    lb0803 = made.Get<QLabel>("lb0803");
    lb0803Unit = made.Get<QLabel>("lb0803Unit");
    ed0806 = made.Get<TSpinEdit>("ed0806");
    cb0807 = made.Get<QComboBox>("cb0807");
    gbParamTU = NewGroup(this, "gbParamTU", QString::fromUtf8("Назначение каналов ТУ"));
    auto* box = new QVBoxLayout(gbParamTU);
    box->addWidget(vtGrid);
    Column()->addWidget(gbParamTU);
    // The stretch keeps the controls and the group at the top when the page is taller than its
    // content.
    Column()->addStretch(1);

    // Texts never widen the columns (each holds its caption, as every grid's does).
    // Without scroll bars the grid is as wide as its columns.
    QHeaderView* header = vtGrid->horizontalHeader();
    int width = 0;
    // The grid's minimum width is the sum of its column widths plus its frame on both sides. For
    // example, columns of 100, 200 and 150 pixels with a 1-pixel frame give 452.
    for (int c = 0; c < Spec().ColumnCount(); ++c) width += header->sectionSize(c);
    vtGrid->setMinimumWidth(width + 2 * vtGrid->frameWidth());
    // The page takes the larger of 500 and the column's minimum width, so it is never narrower
    // than the grid.
    setMinimumWidth(std::max(kMinimumWidth, Column()->minimumSize().width()));
}

void TfrKPDCON::FillLists()
{
    FillCombo(cb0801, DconModuleItems(grendal_));
    FillCombo(cb0807, PeriodUnitItems());
}

void TfrKPDCON::Load(TFieldLst* list)
{
    // The base loads the rows, bindings and values before the rules run, so UpdateControls sees
    // the stored module type.
    TGridFrame::Load(list);
    // The page takes its first height with the table shown or hidden as it will be.
    UpdateControls();
}

// Without a device there is no active protocol, and DconRelayRows gets null.
std::vector<TGridRow> TfrKPDCON::GridRows() { return DconRelayRows(device_ ? device_->ActiveProtocol() : nullptr); }

void TfrKPDCON::UpdateControls()
{
    std::optional<int> type;
    // With nothing selected (index -1), for example a stored type that no item carries, no type is
    // passed to DconControlsOf.
    if (cb0801->currentIndex() >= 0) type = cb0801->currentData().toInt();
    const TDconControls controls = DconControlsOf(grendal_, type);
    // The hold-time editor is enabled and disabled together with its caption and unit labels.
    for (QWidget* w : {static_cast<QWidget*>(ed0803), static_cast<QWidget*>(lb0803), static_cast<QWidget*>(lb0803Unit)})
        EnableControl(w, controls.HoldTimeEnabled);
    EnableControl(ch0802, controls.RawTitEnabled);
    SetShown(gbParamTU, controls.RelayTableShown);
}

namespace {

// A namespace-scope object of TProtocolPageClass for this page, constructed during static
// initialization.
const TProtocolPageClass<TfrKPDCON> kPage;

} // namespace
