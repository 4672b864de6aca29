#pragma once

#include "configurator/pages/HostPanel.h"
#include "configurator/rules/PageRules.h"
#include "configurator/widgets/PageBuilder.h"
#include "configurator/widgets/uParamFrame.h"

#include <optional>
#include <utility>

class TDevice;
class TDocument;
class TFrameRegistry;
class TNodeTree;

// Which of the two hosted pages a device page shows above the other.
enum class THostedOrder {
    RoleAbove,     // the role page, the protocol page below it
    ProtocolAbove, // the protocol page, the role page below it
};

// The base of every device page (TfrDevice and the family pages of TFamilyDevicePage):
// the page's own controls from its table, then a role page and a protocol page, each
// in a panel of its own (THostPanel), one below the other in the page's order.
//
// The role page is the one MakeRoleFrame makes; the protocol page comes from the
// registry and only over a protocol block the device holds (CreateHostedProtocolPage).
// Both are made again by CreateProtocolFrames, top one first. Heights come from the
// pages' layouts: on every idle cycle (UpdateControls), after the hosted pages'
// UpdateControls, a hosted page that showed or hid widgets is fitted again, and the
// device page with it.
//
// The device's node is looked up among the devices group node's children when the page
// is made; without one the page never touches the tree.
class TDevicePage : public TParamFrame {
    Q_OBJECT
public:
    // The hosted pages (each panel at its page's height, 0 without one) in the page's
    // order, then the page's own.
    void FitHeight() override;
    // The page's port panels (UpdatePortPanel), the node's caption (renamed only when it
    // differs), then the hosted pages' in the page's order; fits again what changed
    // height.
    void UpdateControls() override;
    // The page's controls, then the role page's, then the protocol page's.
    void RefreshAll() override;

    // Frees the hosted pages and makes those of the device's current role and protocol,
    // the top one first, then fits the page.
    void CreateProtocolFrames();
    // Renames the device's node when its caption changed.
    void UpdateNodeCaption();

    TParamFrame* RoleFrame() const { return roleHost_->Page(); }
    TParamFrame* ProtocolFrame() const { return protocolHost_->Page(); }
    TDevice* Device() const { return device_; }
    TNodeTree* Node() const { return node_; }

    QWidget* paProtocol; // the protocol page's panel

    // A widget the table made, by its object name: the page's rules and its tests reach
    // a control without a member of its own this way. Raises std::logic_error for a name
    // the table did not make or a widget of another class.
    template <class T = QWidget>
    T* Control(const char* name) const
    {
        return made_.Get<T>(name);
    }

protected:
    // Lays the page out: the table's panels and rows, then the role panel (named
    // rolePanel) and paProtocol in order, then a stretch. The protocol pages come from
    // pages; none: the page hosts none.
    TDevicePage(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device, const TFrameRegistry* pages,
                const TPageTable& table, THostedOrder order, const char* rolePanel, QWidget* parent);

    // The device's document; none when the device belongs to none.
    TDocument* Document() const { return document_; }
    // The role page's panel.
    QWidget* RolePanel() const { return roleHost_->Panel(); }

    // Shows the port's settings that fit the selected port; true when a panel was shown
    // or hidden.
    virtual bool UpdatePortPanel() = 0;
    // The role page of the device's current role, made (MakeFrame) with the host as its
    // parent.
    virtual TParamFrame* MakeRoleFrame(QWidget* host) = 0;
    // The kind of protocol page the device's current protocol and role call for.
    virtual TProtocolPage ProtocolFrameKind() const = 0;

    // Shows or hides a widget; true when its state changed.
    static bool ShowChanged(QWidget* widget, bool shown);

private:
    // The two host panels, the top one first.
    std::pair<THostPanel*, THostPanel*> Hosts();

    TDevice* device_;
    TDocument* document_;
    const TFrameRegistry* pages_;
    THostedOrder order_;
    TNodeTree* node_;
    TPageControls made_;
    std::optional<THostPanel> roleHost_;
    std::optional<THostPanel> protocolHost_;
};
