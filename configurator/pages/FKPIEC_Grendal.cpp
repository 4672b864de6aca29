/*
 * Builds the Tramel-5141 МЭК controlled-point page: a "МЭК 101"/"МЭК 104" radio group rg073 above
 * the shared IEC rows, with no frame-size row and no tail. A TIecVariantSwitch built in the
 * constructor does the variant-dependent work over the radio group, the four size combos, the two
 * groups and the link-address pair. Load hooks it after the values are bound, UpdateControls
 * forwards to it, and RefreshAll runs the base refresh through it.
 */
#include "configurator/pages/FKPIEC_Grendal.h"

#include "configurator/rules/IecPage.h"
#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uHask1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

#include <vector>

namespace {

using K = TControlKind;

const TPageRow kVariant[] = {
    {.Panel = nullptr, .Name = "rg073", .Kind = K::RadioGroup, .Key = "073", .Items = {"МЭК 101", "МЭК 104"}},
};

const std::vector<TPageRow> kRows = JoinRows(
    {kVariant, IecSizeRows("paSizes"), IecTimeoutRows(), IecPollRows(), IecGroupPollRows(), IecCommandRows()});

} // namespace

const TPageTable TfrKPIEC_Grendal::Table{ProtocolPageName(PageKind), IecPointPanels(), kRows};

TfrKPIEC_Grendal::TfrKPIEC_Grendal(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    rg073 = Control<TRadioGroup>("rg073");
    // rg073 and the shared controls are both taken before variant_ is built, because its control
    // list reads cb061..cb064, gbTimeouts, gbWindow and cb062.
    TIecPointControls::Take(Controls());
    // A Pelvar device would keep "Канальный адрес" disabled; only Tramel-5141 devices
    // reach this page.
    variant_.emplace(*this,
                     TIecVariantSwitch::TControls{.Variant = rg073,
                                                  .Sizes = {cb061, cb062, cb063, cb064},
                                                  .Timeouts = gbTimeouts,
                                                  .Window = gbWindow,
                                                  .LinkAddress = {cb062, Control("lb062")}},
                     dynamic_cast<const THask1Device*>(device) != nullptr);
}

void TfrKPIEC_Grendal::Load(TFieldLst* list)
{
    // The base binds and shows the values before the timeout groups are laid out and before the
    // switch is hooked.
    TProtocolFrame::Load(list);
    const bool timeouts = IecPageLayoutOf(dynamic_cast<const TDocument*>(Device()->Parent), *Device()).TimeoutGroupsShown;
    gbTimeouts->setVisible(timeouts);
    gbWindow->setVisible(timeouts);
    // The switch is hooked only after the values are loaded.
    variant_->Hook();
}

void TfrKPIEC_Grendal::UpdateControls() { variant_->Update(); }

void TfrKPIEC_Grendal::RefreshAll()
{
    // The base refresh is passed to the switch as a callback, so RefreshQuietly decides how it
    // runs.
    variant_->RefreshQuietly([this] { TProtocolFrame::RefreshAll(); });
}

namespace {

const TProtocolPageClass<TfrKPIEC_Grendal> kPage;

} // namespace
