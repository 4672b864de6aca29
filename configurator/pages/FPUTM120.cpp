/*
 * Builds the ТМ 120 page from a small table and ties three address edits to the field
 * "AdrServiceCmdTM120" through TServiceAddressEdits. The constructor disables seAFBServTU together
 * with its label. Load shows the address before the base Load binds the other controls. RefreshAll
 * shows it again after the base refresh.
 */
#include "configurator/pages/FPUTM120.h"

#include "configurator/pages/ServiceAddressEdits.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paService", .Kind = TPanelKind::Panel},
    {.Name = "gbServiceAddress", .Kind = TPanelKind::Group, .Title = "Назначение серв. ТУ1 - ТУ Компас"},
};

// seAFBServTU has no key, so it is never bound. Its range 1..15 only limits what the disabled edit
// can show.
const TPageRow kRows[] = {
    {.Panel = "paService", .Name = "cbServiceCmd", .Kind = K::ComboBox, .Key = "BindTUTM120_CmdTU",
     .Caption = "Сервисная команда"},
    {.Panel = "paService", .Name = "seAFBServTU", .Kind = K::SpinEdit, .Key = nullptr, .Caption = "АФБ сервисного ТУ",
     .Minimum = 1, .Maximum = 15},
    ServiceAddressRows[0],
    ServiceAddressRows[1],
    ServiceAddressRows[2],
    {.Panel = nullptr, .Name = "chReqInvalidTIT", .Kind = K::CheckBox, .Key = "ReqInvalidTIT",
     .Caption = "Отвечать на запрос ТИТ(при недостоверности)"},
};

} // namespace

const TPageTable TFrPUTM120::Table{ProtocolPageName(PageKind), kPanels, kRows};

TFrPUTM120::TFrPUTM120(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    seAFBServTU = Control<TSpinEdit>("seAFBServTU");
    seServiceBlock = Control<TSpinEdit>("seServiceBlock");
    seServiceGroup = Control<TSpinEdit>("seServiceGroup");
    seServiceObject = Control<TSpinEdit>("seServiceObject");
    EnableControl(seAFBServTU, false);
    // The label made for seAFBServTU is disabled as well, so the edit and its caption both look
    // off.
    EnableControl(Control("lbAFBServTU"), false);
    address_ = new TServiceAddressEdits(seServiceBlock, seServiceGroup, seServiceObject, this);
}

// Null when the device lacks the field or the field is not a TField.
TField* TFrPUTM120::AddressField() const { return dynamic_cast<TField*>(Device()->FindField("AdrServiceCmdTM120")); }

void TFrPUTM120::Load(TFieldLst* list)
{
    // Shown before the base Load starts handling changes, so the edits open on the field's byte.
    address_->Show(AddressField());
    TProtocolFrame::Load(list);
}

void TFrPUTM120::RefreshAll()
{
    TProtocolFrame::RefreshAll();
    // Here the edits are shown again after the bound controls, the reverse of the order in Load.
    address_->Show(AddressField());
}

namespace {

const TProtocolPageClass<TFrPUTM120> kPage;

} // namespace
