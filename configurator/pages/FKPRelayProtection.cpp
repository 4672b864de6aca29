/*
 * The common base of the relay protection pages. Rows builds a page's table as the shared head
 * (type, poll period with unit, currents, line voltages, frequency) followed by the page's own
 * rows. The constructor finds the head controls by name. Load binds through the base, then hooks
 * and runs the derived page's ApplyType.
 */
#include "configurator/pages/FKPRelayProtection.h"

#include "configurator/widgets/ParamControls.h"

#include <QCheckBox>
#include <QComboBox>

// The controls are found by the names Rows fixes for the head, so any table passed here must
// include those rows.
TfrRelayProtection::TfrRelayProtection(QTreeWidget* tree, TDevice* device, TProtocolPage kind,
                                       const TPageTable& table, QWidget* parent)
    : TProtocolFrame(tree, device, kind, table, parent)
{
    cbDevType = Control<QComboBox>("cbDevType");
    cbPeriodM = Control<TSpinEdit>("cbPeriodM");
    cbPeriodUM = Control<QComboBox>("cbPeriodUM");
    chIa = Control<QCheckBox>("chIa");
    chIb = Control<QCheckBox>("chIb");
    chIc = Control<QCheckBox>("chIc");
}

void TfrRelayProtection::Load(TFieldLst* list)
{
    // The base Load binds and shows the values first, so ApplyType sees the stored type.
    TProtocolFrame::Load(list);
    // The handler is hooked after binding, so the rule reruns on each later change of cbDevType.
    SetChangeHandler(cbDevType, [this](const void*) { ApplyType(); });
    // Runs once now so the captions match the type just loaded.
    ApplyType();
}

// The head rows are always first and keep their order, and the order of the result is the binding
// order. valuesPanel must name a panel of the page's own table.
std::vector<TPageRow> TfrRelayProtection::Rows(const char* valuesPanel, std::span<const TPageRow> own)
{
    using K = TControlKind;
    std::vector<TPageRow> rows = {
        {.Panel = "paType", .Name = "cbDevType", .Kind = K::ComboBox, .Key = "DevType", .Caption = "Тип устройства"},
        {.Panel = "paType", .Name = "cbPeriodM", .Kind = K::SpinEdit, .Key = "PeriodM",
         .Caption = "Период опроса устройства"},
        {.Panel = "paType", .Name = "cbPeriodUM", .Kind = K::ComboBox, .Key = "PeriodUM", .Beside = true},
        {.Panel = valuesPanel, .Name = "chIa", .Kind = K::CheckBox, .Key = "ParamIa", .Caption = "Ia"},
        {.Panel = valuesPanel, .Name = "chIb", .Kind = K::CheckBox, .Key = "ParamIb", .Caption = "Ib"},
        {.Panel = valuesPanel, .Name = "chIc", .Kind = K::CheckBox, .Key = "ParamIc", .Caption = "Ic"},
        {.Panel = valuesPanel, .Name = "chUab", .Kind = K::CheckBox, .Key = "ParamUab", .Caption = "Uab"},
        {.Panel = valuesPanel, .Name = "chUbc", .Kind = K::CheckBox, .Key = "ParamUbc", .Caption = "Ubc"},
        {.Panel = valuesPanel, .Name = "chUca", .Kind = K::CheckBox, .Key = "ParamUca", .Caption = "Uca"},
        {.Panel = valuesPanel, .Name = "chFreq", .Kind = K::CheckBox, .Key = "ParamFreq", .Caption = "Freq"},
    };
    // The page's own rows are appended after the head, in the order given.
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}
