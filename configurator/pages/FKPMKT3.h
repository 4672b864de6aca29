#pragma once

#include "configurator/pages/ProtocolFrame.h"

class QCheckBox;
class TSpinEdit;

// The МКТ-3 page of a controlled point: feedback, TS options and the words in a cycle.
class TfrKPMKT3 : public TProtocolFrame {
    Q_OBJECT
public:
    static const TPageTable Table;
    // The page kind this class is (its row in kProtocolPageRows).
    static constexpr TProtocolPage PageKind = TProtocolPage::KPMKT3;

protected:
    TfrKPMKT3(QTreeWidget* tree, TDevice* device, QWidget* parent = nullptr);
};
