#pragma once

#include "configurator/pages/DevicePage.h"

#include <span>
#include <vector>

class QComboBox;
class TDevice;
class TFrameRegistry;
class TIPAddressEdit;
class TNodeTree;
class TRadioGroup;
class TSpinEdit;

// The rows both family device pages have: in the panel "paLink" cbPort "Стык" ("002")
// and edAddr "Адрес" ("000", 0..65535); then the serial rows a page has; then in the
// panel ethernetPanel ed003 "IP" (the 16-character text "003" as an IPv4 address),
// ed007 "Порт" ("007"), rg022 "Клиент"/"Сервер" ("022") and rg024 "TCP"/"UDP" ("024").
std::vector<TPageRow> FamilyDeviceRows(const char* ethernetPanel, std::span<const TPageRow> serialRows = {});

// The base of the device pages of the Pelvar (TfrDevice_Hask1) and Tramel-5141
// (TfrDeviceGrendal) devices: the port, the address and the port's settings from the
// page's table, then, one below the other, a protocol page in paProtocol and the
// family's role page in paMode, as FamilyPagesOf picks them; TDevicePage hosts them.
// Role pages are made directly (MakeRolePage).
class TFamilyDevicePage : public TDevicePage {
    Q_OBJECT
public:
    // cbPort: the port names that are not empty, with their indexes.
    void FillLists() override;
    // Binds (the base Load), shows the port's settings as UpdateControls does, then
    // CreateProtocolFrames.
    void Load(TFieldLst* list) override;

    TDeviceFamily Family() const { return family_; }

    QComboBox* cbPort;
    TSpinEdit* edAddr;
    QWidget* paPort; // the port's settings
    TIPAddressEdit* ed003;
    TSpinEdit* ed007;
    TRadioGroup* rg022;
    TRadioGroup* rg024;
    QWidget* paMode;

protected:
    TFamilyDevicePage(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device, const TFrameRegistry* pages,
                      TDeviceFamily family, const TPageTable& table, QWidget* parent);

    // The family's role page of a kind, made (MakeFrame) with the host as its parent.
    virtual TParamFrame* MakeRolePage(TFamilyRolePage page, QWidget* host) = 0;
    // MakeRolePage over a family's role page classes, one per kind.
    template <class KPdpNone, class PUdpNone, class PUIEC>
    TParamFrame* MakeRolePageOf(TFamilyRolePage page, QWidget* host)
    {
        switch (page) {
        case TFamilyRolePage::KPdpNone: return MakeFrame<KPdpNone>(Tree, Device(), host);
        case TFamilyRolePage::PUdpNone: return MakeFrame<PUdpNone>(Tree, Device(), host);
        case TFamilyRolePage::PUIEC: return MakeFrame<PUIEC>(Tree, Device(), host);
        }
        return nullptr;
    }

private:
    // The pages FamilyPagesOf picks for the device's current protocol and role.
    TFamilyPages Pages() const;
    TParamFrame* MakeRoleFrame(QWidget* host) final;
    TProtocolPage ProtocolFrameKind() const final;

    TDeviceFamily family_;
};
