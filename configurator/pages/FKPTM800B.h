#pragma once

#include "configurator/pages/ProtocolFrame.h"

class QComboBox;
class TSpinEdit;

// The TM800B page of a controlled point: TU hold time and poll period.
class TfrKPTM800B : public TProtocolFrame {
    Q_OBJECT
public:
    static const TPageTable Table;
    // The page kind this class is (its row in kProtocolPageRows).
    static constexpr TProtocolPage PageKind = TProtocolPage::KPTM800B;

protected:
    TfrKPTM800B(QTreeWidget* tree, TDevice* device, QWidget* parent = nullptr);
};
