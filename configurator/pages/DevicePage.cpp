/*
 * Builds a device page from its table, then two host panels in the page's order, then a stretch.
 * CreateProtocolFrames remakes the role and protocol pages inside those panels. Fitting, updating
 * and refreshing reach the hosted pages through Hosts, which returns the panels top first. Heights
 * are fitted from the hosted panels up to the page itself.
 */
#include "configurator/pages/DevicePage.h"

#include "configurator/pages/DeviceNode.h"
#include "model/uZumo_Classes.h"

#include <QVBoxLayout>

TDevicePage::TDevicePage(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device, const TFrameRegistry* pages,
                         const TPageTable& table, THostedOrder order, const char* rolePanel, QWidget* parent)
    : TParamFrame(tree, device, parent), device_(device), document_(dynamic_cast<TDocument*>(device->Parent)),
      pages_(pages), order_(order), node_(FindDeviceNode(devicesGroup, device))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    made_ = BuildPage(*this, *column, table);

    // The panels are made top one first, so that the focus passes through them in
    // their order.
    for (const bool roleNow : {order == THostedOrder::RoleAbove, order != THostedOrder::RoleAbove}) {
        // With ProtocolAbove, the first pass has roleNow false, so the protocol panel is made and
        // added first and the role panel goes below it.
        auto* panel = new QWidget(this);
        panel->setObjectName(roleNow ? rolePanel : "paProtocol");
        column->addWidget(panel);
        if (roleNow)
            roleHost_.emplace(panel);
        else
            protocolHost_.emplace(panel);
    }
    // One of the loop's two passes always has roleNow false, so protocolHost_ is set here.
    paProtocol = protocolHost_->Panel();
    column->addStretch(1);
}

std::pair<THostPanel*, THostPanel*> TDevicePage::Hosts()
{
    if (order_ == THostedOrder::RoleAbove) return {&*roleHost_, &*protocolHost_};
    return {&*protocolHost_, &*roleHost_};
}

void TDevicePage::CreateProtocolFrames()
{
    const auto [top, bottom] = Hosts();
    // Both panels are emptied before either is refilled, so the old pages are gone before the new
    // ones are made.
    top->Free();
    bottom->Free();
    for (THostPanel* host : {top, bottom}) {
        // The panel's identity, not its position, decides whether it takes the role page or the
        // protocol page.
        if (host == &*roleHost_)
            host->Host(MakeRoleFrame(host->Panel()));
        else
            host->Host(CreateHostedProtocolPage(pages_, ProtocolFrameKind(), *device_, Tree, host->Panel()));
    }
    FitHeight();
}

void TDevicePage::FitHeight()
{
    const auto [top, bottom] = Hosts();
    top->Fit();
    bottom->Fit();
    TParamFrame::FitHeight();
}

void TDevicePage::UpdateControls()
{
    const bool portChanged = UpdatePortPanel();
    UpdateNodeCaption();
    const auto [top, bottom] = Hosts();
    for (THostPanel* host : {top, bottom})
        if (TParamFrame* page = host->Page()) page->UpdateControls();
    // A panel or a group of a hosted page came or went: another height.
    const bool topChanged = top->Refit();
    const bool bottomChanged = bottom->Refit();
    if (portChanged || topChanged || bottomChanged) TParamFrame::FitHeight();
}

void TDevicePage::RefreshAll()
{
    TParamFrame::RefreshAll();
    if (TParamFrame* role = RoleFrame()) role->RefreshAll();
    if (TParamFrame* protocol = ProtocolFrame()) protocol->RefreshAll();
}

void TDevicePage::UpdateNodeCaption() { UpdateDeviceNodeCaption(node_, *device_); }

bool TDevicePage::ShowChanged(QWidget* widget, bool shown)
{
    // When visible and shown already agree the widget is left alone. For example, a visible widget
    // with shown true gives isHidden() false != true, so the method returns false.
    if (widget->isHidden() != shown) return false;
    widget->setVisible(shown);
    return true;
}
