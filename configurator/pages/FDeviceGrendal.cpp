/*
 * Builds the Tramel-5141 device page on the shared family device page with its own layout: a row
 * panel paPort holds the serial panel paPortCOM and the Ethernet panel paPortETH side by side.
 * FamilyDeviceRows supplies the common rows, placing its Ethernet rows in paPortETH; this file
 * adds the serial rows and fills their lists. UpdatePortPanel shows exactly one of the two panels
 * by the stored port field. MakeRolePage hands the family's three role frame classes to the shared
 * selection.
 */
#include "configurator/pages/FDeviceGrendal.h"

#include "configurator/pages/FKPdpNone_Grendal.h"
#include "configurator/pages/FPUIEC_Grendal.h"
#include "configurator/pages/FPUdpNone_Grendal.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "model/uZumo_Classes.h"

#include <QComboBox>

namespace {

using K = TControlKind;

// Kind Row lays out the two child panels horizontally, and because one is always hidden, the
// visible one fills the row.
constexpr TPagePanel kPanels[] = {
    {.Name = "paLink", .Kind = TPanelKind::Panel},
    // The serial and the Ethernet settings side by side; one of them is hidden.
    {.Name = "paPort", .Kind = TPanelKind::Row},
    {.Name = "paPortCOM", .Kind = TPanelKind::Panel, .Parent = "paPort"},
    {.Name = "paPortETH", .Kind = TPanelKind::Panel, .Parent = "paPort"},
};

// The unit's "c" is a Latin letter.
const TPageRow kSerialRows[] = {
    {.Panel = "paPortCOM", .Name = "edSpeed", .Kind = K::SpinEdit, .Key = "001", .Caption = "Скорость",
     .Unit = "бит/c"},
    {.Panel = "paPortCOM", .Name = "cb068_1", .Kind = K::ComboBox, .Key = "068_1", .Caption = "Биты данных"},
    {.Panel = "paPortCOM", .Name = "cb068_2", .Kind = K::ComboBox, .Key = "068_2", .Caption = "Четность"},
    {.Panel = "paPortCOM", .Name = "cb068_3", .Kind = K::ComboBox, .Key = "068_3", .Caption = "Стоповые биты"},
};

// FamilyDeviceRows receives the Ethernet panel's name and the serial rows, and returns the page's
// full row list.
const std::vector<TPageRow> kRows = FamilyDeviceRows("paPortETH", kSerialRows);

} // namespace

const TPageTable TfrDeviceGrendal::Table{"TfrDeviceGrendal", kPanels, kRows};

TfrDeviceGrendal::TfrDeviceGrendal(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device,
                                   const TFrameRegistry* pages, QWidget* parent)
    : TFamilyDevicePage(tree, devicesGroup, device, pages, TDeviceFamily::Grendal, Table, parent)
{
    setObjectName("frDeviceGrendal");
    paPortCOM = Control("paPortCOM");
    cb068_1 = Control<QComboBox>("cb068_1");
    cb068_2 = Control<QComboBox>("cb068_2");
    cb068_3 = Control<QComboBox>("cb068_3");
    paPortETH = Control("paPortETH");
    // Hidden from construction, so both panels are never shown together before the first
    // UpdatePortPanel.
    paPortETH->hide();
}

void TfrDeviceGrendal::FillLists()
{
    // The base runs first, so cbPort is filled before the serial lists.
    TFamilyDevicePage::FillLists();
    FillCombo(cb068_1, DataBitsItems());
    FillCombo(cb068_2, ParityItems());
    FillCombo(cb068_3, StopBitsItems());
}

bool TfrDeviceGrendal::UpdatePortPanel()
{
    // The decision reads the stored port field, not the combo's current item.
    const bool serial = GrendalPortPanelOf(Device()->PortField()->GetValue().ToInt32()) == TGrendalPortPanel::Serial;
    const bool serialChanged = ShowChanged(paPortCOM, serial);
    const bool ethernetChanged = ShowChanged(paPortETH, !serial);
    // Both ShowChanged calls run before the ||, so neither is skipped by short-circuit evaluation;
    // the result is true when either panel's visibility changed.
    return serialChanged || ethernetChanged;
}

TParamFrame* TfrDeviceGrendal::MakeRolePage(TFamilyRolePage page, QWidget* host)
{
    // MakeRolePageOf gets all three family role frame classes and builds the one that page names,
    // inside host.
    return MakeRolePageOf<TfrKPdpNone_Grendal, TfrPUdpNone_Grendal, TfrPUIEC_Grendal>(page, host);
}
