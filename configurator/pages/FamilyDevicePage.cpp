/*
 * Builds the control rows that the family device pages share, and the page base that binds those
 * controls and picks the protocol page and the role page it hosts. FamilyDeviceRows joins the link
 * rows, the page's serial rows and the ethernet rows, in that order, into one table. The
 * constructor passes that table to TDevicePage and then takes each control by its name. Load binds
 * the fields first, then fits the port panel and only then creates the protocol frames. Pages is
 * worked out again on every call, so the frames follow the device's current protocol index and
 * role.
 */
#include "configurator/pages/FamilyDevicePage.h"

#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "model/uZumo_Classes.h"

#include <QComboBox>

std::vector<TPageRow> FamilyDeviceRows(const char* ethernetPanel, std::span<const TPageRow> serialRows)
{
    using K = TControlKind;
    const TPageRow link[] = {
        {.Panel = "paLink", .Name = "cbPort", .Kind = K::ComboBox, .Key = "002", .Caption = "Стык"},
        {.Panel = "paLink", .Name = "edAddr", .Kind = K::SpinEdit, .Key = "000", .Caption = "Адрес", .Minimum = 0,
         .Maximum = 65535},
    };
    const TPageRow ethernet[] = {
        {.Panel = ethernetPanel, .Name = "ed003", .Kind = K::IPv4Edit, .Key = "003", .Caption = "IP"},
        {.Panel = ethernetPanel, .Name = "ed007", .Kind = K::SpinEdit, .Key = "007", .Caption = "Порт"},
        {.Panel = ethernetPanel, .Name = "rg022", .Kind = K::RadioGroup, .Key = "022", .Items = {"Клиент", "Сервер"}},
        {.Panel = ethernetPanel, .Name = "rg024", .Kind = K::RadioGroup, .Key = "024", .Items = {"TCP", "UDP"}},
    };
    // The table keeps the order link, serial, ethernet; with the default empty serialRows, the
    // ethernet rows follow the link rows directly.
    return JoinRows({link, serialRows, ethernet});
}

TFamilyDevicePage::TFamilyDevicePage(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device,
                                     const TFrameRegistry* pages, TDeviceFamily family, const TPageTable& table,
                                     QWidget* parent)
    : TDevicePage(tree, devicesGroup, device, pages, table, THostedOrder::ProtocolAbove, "paMode", parent),
      family_(family)
{
    // Each name here must be one the page's table made; paPort is not among FamilyDeviceRows'
    // rows, so it has to come from the table a page passes in.
    cbPort = Control<QComboBox>("cbPort");
    edAddr = Control<TSpinEdit>("edAddr");
    paPort = Control("paPort");
    ed003 = Control<TIPAddressEdit>("ed003");
    ed007 = Control<TSpinEdit>("ed007");
    rg022 = Control<TRadioGroup>("rg022");
    rg024 = Control<TRadioGroup>("rg024");
    // The role panel is the one the base was given as "paMode" in the constructor's initializer.
    paMode = RolePanel();
}

void TFamilyDevicePage::FillLists()
{
    // Without a document, the port combo keeps whatever items it already has.
    if (Document()) FillCombo(cbPort, NamedPortItems(*Document()));
}

void TFamilyDevicePage::Load(TFieldLst* list)
{
    // Binding comes first so that UpdatePortPanel reads the loaded values; the protocol frames are
    // created last, over a page whose panels are already fitted.
    TParamFrame::Load(list);
    // The port's settings as the next idle cycle would show them, so that the page is
    // fitted with them from the start.
    UpdatePortPanel();
    CreateProtocolFrames();
}

TFamilyPages TFamilyDevicePage::Pages() const
{
    // The role is read from the device's role field as an Int32 on each call, so after the role
    // changes, the next MakeRoleFrame picks the new role page.
    return FamilyPagesOf(family_, Device()->ActiveProtocolIndex(), Device()->RoleField()->GetValue().ToInt32());
}

TParamFrame* TFamilyDevicePage::MakeRoleFrame(QWidget* host) { return MakeRolePage(Pages().Role, host); }

TProtocolPage TFamilyDevicePage::ProtocolFrameKind() const { return Pages().Protocol; }
