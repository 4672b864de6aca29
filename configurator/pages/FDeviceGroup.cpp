/*
 * Shows the document's used devices in a grid. The rows are rebuilt from the document on each
 * records change, and a double click on a valid row posts a jump to that row's record.
 */
#include "configurator/pages/FDeviceGroup.h"

#include "configurator/rules/DeviceGroupRows.h"
#include "model/uZumo2.h"

TfrDeviceGroup::TfrDeviceGroup(QTreeWidget* tree, TZumo2Doc* document, QWidget* parent)
    : TGridFrame(tree, document, DeviceGroupGridSpec(), parent), document_(document)
{
    setObjectName("frDeviceGroup");
    vtGrid->setObjectName("vtDevices");
    vtGrid->setShowGrid(true);
    connect(vtGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click outside any row gives an invalid index and is ignored.
        if (index.isValid()) RowDoubleClicked(index.row());
    });
}

std::vector<TGridRow> TfrDeviceGroup::GridRows() { return DeviceGridRows(DeviceGroupRows(*document_)); }

void TfrDeviceGroup::RecordsChanged() { SetRows(GridRows()); }

void TfrDeviceGroup::RowDoubleClicked(int position)
{
    if (const TGridRow* row = Model()->RowAt(position)) PostRecordJump(row->Record);
}
