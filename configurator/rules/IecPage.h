#pragma once

#include "model/Variant.h"

class TDevice;
class TDocument;

// What the МЭК pages decide without widgets: what they show by the document and the
// device, and the vetoes of their time sync period and frame size. The pages
// (configurator/pages/FKPIEC, FPUIEC, FKPIEC_Grendal) apply them. Their combo lists are
// the protocol pages' (configurator/rules/ProtocolPageRules.h), the rows they share
// are in configurator/rules/SharedPageRows.h.

// What the МЭК pages show by the document and the device.
struct TIecPageLayout {
    // "Игнорировать данные в состоянии IV " (ch079 on the control point page, ch0106 on
    // the controlled point page): only a document whose caption is "Zumo2".
    bool IgnoreInvalidShown = false;
    // The controlled point page's groups "Таймауты" and "Размеры окна": only Pelvar and
    // Tramel-5141 devices.
    bool TimeoutGroupsShown = false;
    // The controlled point page's cb062 "Канальный адрес": disabled for Pelvar devices.
    bool LinkAddressEnabled = true;
    bool operator==(const TIecPageLayout&) const = default;
};
TIecPageLayout IecPageLayoutOf(const TDocument* document, const TDevice& device);

// The vetoes of the МЭК pages: the time sync period "056_2" (seSyncTime) keeps
// 0..59 minutes, the maximum frame size "101" (seMaxFrameSize) 0..255 bytes. A value
// outside is restored on the control without a message.
bool SyncPeriodAccepted(const Variant& value);
bool MaxFrameSizeAccepted(const Variant& value);
