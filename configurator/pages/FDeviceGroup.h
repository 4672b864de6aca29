#pragma once

#include "configurator/tree/FrameDispatch.h"
#include "configurator/widgets/GridFrame.h"

#include <vector>

class QTableView;
class TZumo2Doc;

// The page of the devices group: a grid of the used devices (DeviceGroupGridSpec of
// configurator/rules/DeviceGroupRows.h), named vtDevices. A header click runs the sort
// cycle of its column (HeaderClicked); a double click asks the main window to select
// the row's device.
class TfrDeviceGroup : public TGridFrame, public IRecordsView {
    Q_OBJECT
public:
    // The devices were changed behind the page: the rows are read again; the sort stays.
    void RecordsChanged() override;

    // Asks the main window to select the device of the row shown at a position
    // (WM_FRAME_NOTIFY with the device); nothing outside the rows.
    void RowDoubleClicked(int position);

    QTableView* Grid() const { return vtGrid; }

protected:
    TfrDeviceGroup(QTreeWidget* tree, TZumo2Doc* document, QWidget* parent = nullptr);

    // One row per used device slot, in slot order.
    std::vector<TGridRow> GridRows() override;

private:
    TZumo2Doc* document_;
};
