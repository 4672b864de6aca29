/*
 * Decides from the document and the device which parts the МЭК pages show, and checks the sync
 * period and the frame size against their inclusive ranges.
 */
#include "configurator/rules/IecPage.h"

#include "model/uDocument.h"
#include "model/uGrendal.h"
#include "model/uHask1.h"

TIecPageLayout IecPageLayoutOf(const TDocument* document, const TDevice& device)
{
    TIecPageLayout layout;
    layout.IgnoreInvalidShown = document && document->GetCaption() == "Zumo2";
    // A THask1Device counts as Pelvar: it shows the timeout groups and disables the link address.
    const bool pelvar = dynamic_cast<const THask1Device*>(&device) != nullptr;
    layout.TimeoutGroupsShown = pelvar || dynamic_cast<const TDeviceGrendal*>(&device) != nullptr;
    layout.LinkAddressEnabled = !pelvar;
    return layout;
}

bool SyncPeriodAccepted(const Variant& value)
{
    const int64_t minutes = value.ToInt64();
    return minutes >= 0 && minutes <= 59;
}

bool MaxFrameSizeAccepted(const Variant& value)
{
    const int64_t bytes = value.ToInt64();
    return bytes >= 0 && bytes <= 255;
}
