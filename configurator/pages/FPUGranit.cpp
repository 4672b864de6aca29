/*
 * Builds the control point's Гранит page from a table of panels and rows, then ties three service
 * address edits to the field "AdrServiceCmdGranit". The constructor looks up the built controls by
 * name, hides cb0901 and ed0909, moves the time-out panel under the address group and creates the
 * TServiceAddressEdits helper. Load binds the service command by family first, shows the address
 * before the base Load binds the rest, and then hooks the two spin edits so their changes also
 * store the address byte. RefreshAll shows the edits again before the base refresh.
 */
#include "configurator/pages/FPUGranit.h"

#include "configurator/pages/ServiceAddressEdits.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

using K = TControlKind;

// The constructor takes paTimeout out of the column and puts it back after gbServiceAddress, so
// its place in this list is not where it ends up.
constexpr TPagePanel kPanels[] = {
    {.Name = "paService", .Kind = TPanelKind::Panel},
    {.Name = "paTimeout", .Kind = TPanelKind::Panel},
    {.Name = "gbCyclic", .Kind = TPanelKind::Group, .Title = "Циклическая выдача"},
    {.Name = "paCommand", .Kind = TPanelKind::Panel},
    {.Name = "gbServiceAddress", .Kind = TPanelKind::Group, .Title = "Назначение серв. ТУ1 - ТУ Гранит"},
};

// cbServiceCmd and the address edits have no key: Load binds the combo by the
// document's family, the edits show the address byte unbound. "номер" stands after
// cbServiceCmd as its unit.
const TPageRow kRows[] = {
    {.Panel = "paService", .Name = "seAFBServTU", .Kind = K::SpinEdit, .Key = "AFBServTU",
     .Caption = "АФБ сервисного ТУ"},
    {.Panel = nullptr, .Name = "chReqInvalidTS", .Kind = K::CheckBox, .Key = "ReqInvalidTS",
     .Caption = "Отвечать на запрос ТС(при недостоверности)"},
    {.Panel = nullptr, .Name = "chReqInvalidTIT", .Kind = K::CheckBox, .Key = "ReqInvalidTIT",
     .Caption = "Отвечать на запрос ТИТ(при недостоверности)"},
    {.Panel = "paTimeout", .Name = "seTU_ExecTimeout", .Kind = K::SpinEdit, .Key = "PU_TU_ExecTimeout",
     .Caption = "Таймаут ожидания ТУ (с.)"},
    {.Panel = nullptr, .Name = "cb0901", .Kind = K::ComboBox, .Key = "0901"},
    {.Panel = nullptr, .Name = "ed0909", .Kind = K::SpinEdit, .Key = "0909"},
    {.Panel = "gbCyclic", .Name = "ed0907", .Kind = K::SpinEdit, .Key = "0907", .Caption = "Период выдачи ТС",
     .Unit = "с"},
    {.Panel = "gbCyclic", .Name = "ed0908", .Kind = K::SpinEdit, .Key = "0908", .Caption = "Период выдачи ТИТ",
     .Unit = "с"},
    {.Panel = "paCommand", .Name = "cbServiceCmd", .Kind = K::ComboBox, .Key = nullptr,
     .Caption = "Сервисная команда", .Unit = "номер"},
    ServiceAddressRows[0],
    ServiceAddressRows[1],
    ServiceAddressRows[2],
};

} // namespace

// Built during static initialization from kPanels and kRows, with the protocol page name of
// PageKind as its name.
const TPageTable TFrPUGranit::Table{ProtocolPageName(PageKind), kPanels, kRows};

// The brace list names cbServiceCmd and its unit label lbServiceCmdUnit, the controls whose
// binding and visibility depend on the family and not on a key in kRows.
TFrPUGranit::TFrPUGranit(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TGranitFrame(tree, device, PageKind, Table, {"cbServiceCmd", "cbServiceCmd", {"lbServiceCmdUnit"}},
                   parent)
{
    seAFBServTU = Control<TSpinEdit>("seAFBServTU");
    seTU_ExecTimeout = Control<TSpinEdit>("seTU_ExecTimeout");
    cb0901 = Control<QComboBox>("cb0901");
    ed0909 = Control<TSpinEdit>("ed0909");
    gbCyclic = Control<QGroupBox>("gbCyclic");
    cbServiceCmd = Control<QComboBox>("cbServiceCmd");
    gbServiceAddress = Control<QGroupBox>("gbServiceAddress");
    seServiceBlock = Control<TSpinEdit>("seServiceBlock");
    seServiceGroup = Control<TSpinEdit>("seServiceGroup");
    seServiceObject = Control<TSpinEdit>("seServiceObject");
    // Both stay bound to "0901" and "0909", so their values are still loaded and kept while they
    // are hidden.
    cb0901->hide();
    ed0909->hide();
    // The time-out goes below the address group.
    QWidget* timeout = Control("paTimeout");
    // The panel is removed first so the layout holds it only once. The index is then taken from
    // the shortened layout, so +1 lands right after the address group.
    Column()->removeWidget(timeout);
    Column()->insertWidget(Column()->indexOf(gbServiceAddress) + 1, timeout);
    // Parented to the page. From this point the three edits read and write one encoded byte.
    address_ = new TServiceAddressEdits(seServiceBlock, seServiceGroup, seServiceObject, this);
}

// Null when the device has no "AdrServiceCmdGranit" or when that field is not a TField.
TField* TFrPUGranit::AddressField() const
{
    return dynamic_cast<TField*>(Device()->FindField("AdrServiceCmdGranit"));
}

void TFrPUGranit::FillLists()
{
    TGranitFrame::FillLists();
    PlaceGrid(gbServiceAddress, {gbCyclic, gbServiceAddress});
}

void TFrPUGranit::Load(TFieldLst* list)
{
    // Runs before the base Load, so cbServiceCmd already has its family's binding when the base
    // binds the controls.
    LoadFamily();
    // Shown before the base Load, so the edits already hold the field's byte when the base starts
    // handling changes.
    address_->Show(AddressField());
    TGranitFrame::Load(list);
    // The address byte after their own store.
    SetChangeHandler(seAFBServTU, [this](const void*) { address_->Store(); });
    SetChangeHandler(seTU_ExecTimeout, [this](const void*) { address_->Store(); });
    ShowCells();
}

void TFrPUGranit::RefreshAll()
{
    // The edits first: a value of seAFBServTU or seTU_ExecTimeout changed behind the
    // page stores the byte the edits show, which must be the field's by then.
    address_->Show(AddressField());
    TGranitFrame::RefreshAll();
}

namespace {

const TProtocolPageClass<TFrPUGranit> kPage;

} // namespace
