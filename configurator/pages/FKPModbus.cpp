/*
 * Builds the ModBus page from a one-panel table. UpdateControls reads the type selected in cb0201,
 * and ModbusControlsOf decides whether the TS and TIT request functions show with their labels and
 * whether the TU algorithm shows with its label.
 */
#include "configurator/pages/FKPModbus.h"

#include "configurator/rules/ModbusPage.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"

#include <QComboBox>
#include <QLabel>

namespace {

using K = TControlKind;

// All rows share this one panel.
constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

// "Алгоритм ТУ" right above the request functions, so that it takes their place.
const TPageRow kRows[] = {
    {.Panel = "paValues", .Name = "cb0201", .Kind = K::ComboBox, .Key = "0201", .Caption = "Тип устройства"},
    {.Panel = "paValues", .Name = "ed0203", .Kind = K::SpinEdit, .Key = "0203", .Caption = "Удержание ТУ не менее",
     .Unit = "мс"},
    {.Panel = "paValues", .Name = "ed0108", .Kind = K::SpinEdit, .Key = "0206", .Caption = "Период опроса устройства"},
    {.Panel = "paValues", .Name = "cb0207", .Kind = K::ComboBox, .Key = "0207", .Beside = true},
    {.Panel = "paValues", .Name = "cb0208", .Kind = K::ComboBox, .Key = "0208", .Caption = "Алгоритм ТУ"},
    {.Panel = "paValues", .Name = "cb0209", .Kind = K::ComboBox, .Key = "0209", .Caption = "Функция запроса ТС"},
    {.Panel = "paValues", .Name = "cb0210", .Kind = K::ComboBox, .Key = "0210", .Caption = "Функция запроса ТИТ"},
};

} // namespace

// The table named after the page kind, with its panel and rows.
const TPageTable TfrKPModbus::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPModbus::TfrKPModbus(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    // The row "ed0108" binds key "0206", but no spin edit is held here; only the combos and labels
    // the rule toggles are looked up.
    cb0201 = Control<QComboBox>("cb0201");
    cb0208 = Control<QComboBox>("cb0208");
    cb0209 = Control<QComboBox>("cb0209");
    cb0210 = Control<QComboBox>("cb0210");
    // The labels are looked up only so that UpdateControls can hide each label with its combo.
    lb0208 = Control<QLabel>("lb0208");
    lb0209 = Control<QLabel>("lb0209");
    lb0210 = Control<QLabel>("lb0210");
}

void TfrKPModbus::UpdateControls()
{
    std::optional<int> type;
    // The type stays empty when cb0201 has no selection, and ModbusControlsOf decides the empty
    // case.
    if (cb0201->currentIndex() >= 0) type = cb0201->currentData().toInt();
    const TModbusControls shown = ModbusControlsOf(type);
    // Both request functions and their labels share one flag, so they are shown or hidden
    // together.
    for (QWidget* w : {static_cast<QWidget*>(cb0209), static_cast<QWidget*>(lb0209), static_cast<QWidget*>(cb0210),
                       static_cast<QWidget*>(lb0210)})
        SetShown(w, shown.RequestFunctionsShown);
    // The TU algorithm combo and its label share the other flag.
    SetShown(cb0208, shown.TUAlgorithmShown);
    SetShown(lb0208, shown.TUAlgorithmShown);
}

namespace {

// A namespace-scope TProtocolPageClass instance for this page type.
const TProtocolPageClass<TfrKPModbus> kPage;

} // namespace
