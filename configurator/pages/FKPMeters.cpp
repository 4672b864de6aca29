/*
 * The common frame of the meter pages. Its constructor finds the period, unit and optional
 * password controls by the meter protocol's keys. Load limits the password length and sets the
 * quantity captions before the base Load binds and shows the values.
 */
#include "configurator/pages/FKPMeters.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QComboBox>
#include <QLineEdit>

TfrKPMeter::TfrKPMeter(QTreeWidget* tree, TDevice* device, TProtocolPage kind, QWidget* parent)
    : TProtocolFrame(tree, device, kind, MeterPageTable(kind), parent), meter_(*MeterProtocolOf(kind))
{
    // Control names are "ed" or "cb" followed by the protocol's key, matching the names in
    // MeterPageTable(kind).
    period_ = Control<TSpinEdit>(("ed" + meter_.PeriodKey).c_str());
    unit_ = Control<QComboBox>(("cb" + meter_.UnitKey).c_str());
    // An empty PasswordKey leaves password_ null, and Load then skips the length limit.
    if (!meter_.PasswordKey.empty()) password_ = Control<QLineEdit>(("ed" + meter_.PasswordKey).c_str());
}

void TfrKPMeter::Load(TFieldLst* list)
{
    // No more characters than the field holds bytes, one byte per character in the
    // image: a longer text could not be kept.
    if (password_) {
        if (const auto* field = dynamic_cast<const TField*>(Device()->FindField(meter_.PasswordKey)))
            password_->setMaxLength(field->Size);
    }
    // The cast gives null when the device's parent is not a TDocument; that null is passed on to
    // MeterQuantitiesOn.
    const auto* document = dynamic_cast<const TDocument*>(Device()->Parent);
    for (const TMeterQuantity& q : MeterQuantitiesOn(Kind(), document))
        SetCaption(Control(("ch" + q.Key).c_str()), q.Caption);
    // Bound last, after the length limit and the captions are set.
    TProtocolFrame::Load(list);
}

namespace {

// One namespace-scope TProtocolPageClass instance per meter page class.
const TProtocolPageClass<TfrKPMercury> kKPMercuryPage;
const TProtocolPageClass<TfrKPCE304> kKPCE304Page;
const TProtocolPageClass<TfrKPProton> kKPProtonPage;
const TProtocolPageClass<TfrKPANSI> kKPANSIPage;
const TProtocolPageClass<TfrKPSET> kKPSETPage;

} // namespace
