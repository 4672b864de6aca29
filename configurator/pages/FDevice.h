#pragma once

#include "configurator/pages/DevicePage.h"
#include "configurator/tree/FrameDispatch.h"

#include <functional>

class QComboBox;
class QWidget;
class TDevice;
class TNodeTree;
class TSpinEdit;

// Makes the protocol page of a kind for a device inside its host panel: the page is
// made (constructed, filled and loaded) with the host as its parent. A factory may
// make none (a page that refuses the device's document): the device page then hosts
// no protocol page.
using TProtocolFrameFactory = std::function<TParamFrame*(QTreeWidget* tree, TDevice* device, QWidget* host)>;

// Puts a protocol page the device page can host into a registry; replaces the kind's
// factory, an empty factory removes it.
void RegisterProtocolPage(TFrameRegistry& registry, TProtocolPage page, TProtocolFrameFactory factory);

// The page of one device slot: its port, address, speed, channel protocol and serial
// settings, above a role page (by the role, in paRole) and, below it, a protocol page
// (by the protocol and role, in paProtocol); TDevicePage hosts them.
class TfrDevice : public TDevicePage {
    Q_OBJECT
public:
    // The page's own controls; the role and protocol pages it hosts have theirs.
    static const TPageTable Table;

    void FillLists() override;
    void Load(TFieldLst* list) override;

    // The device's port field "002".
    TField* PortField() const;
    // The port record the serial settings depend on; none when the document has none.
    TFieldLst* PortList() const { return portList_; }

    QComboBox* cbPort;
    QComboBox* cb005;
    QWidget* paPort; // the serial settings
    QComboBox* cb068_1;
    QComboBox* cb068_2;
    QComboBox* cb068_3;
    QWidget* paRole;

protected:
    // The protocol pages come from pages; none: the device page hosts none.
    TfrDevice(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device, const TFrameRegistry* pages,
              QWidget* parent = nullptr);

    // paPort shown when the selected port's mode calls for serial settings.
    bool UpdatePortPanel() override;
    // TfrKPdpNone or TfrPUdpNone by the device's role.
    TParamFrame* MakeRoleFrame(QWidget* host) override;
    TProtocolPage ProtocolFrameKind() const override;

private:
    // Sets the port list the serial settings depend on from the stored port number:
    // at Load and after every change of cbPort (its own change handler).
    void FollowPort();

    TFieldLst* portList_ = nullptr;
};
