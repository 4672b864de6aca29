/*
 * Builds the Компас 1.1 page from a table of panels and rows and keeps the route group "gbRoute"
 * in step with the stored device type "5001" and station count "0512". Load runs ApplyRoute once
 * and then hooks it to cb5001 and cb0512, so a change of either combo runs the route rule again.
 * ApplyRoute always ends in the base Load, so each run rebinds and reshows the whole page with the
 * route bindings it has just set. A route control is bound to the key KompasRouteOf gives it, or
 * unbound when it gives none.
 */
#include "configurator/pages/FKPKOMPAS.h"

#include "configurator/rules/KompasPage.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace {

using K = TControlKind;

// The containers the rows name in .Panel; only the two groups carry a title.
constexpr TPagePanel kPanels[] = {
    {.Name = "paType", .Kind = TPanelKind::Panel},
    {.Name = "paValues", .Kind = TPanelKind::Panel},
    {.Name = "gbLinkDown", .Kind = TPanelKind::Group, .Title = "Обработка события пропадания связи"},
    {.Name = "gbRoute", .Kind = TPanelKind::Group, .Title = "Промежуточные ПУ НУ"},
};

// The route controls but cb0512 have no key: the route rule binds them.
const TPageRow kRows[] = {
    {.Panel = "paType", .Name = "cb5001", .Kind = K::ComboBox, .Key = "5001", .Caption = " Тип устройства"},
    {.Panel = nullptr, .Name = "ch5002", .Kind = K::CheckBox, .Key = "5002", .Caption = "Установка времени"},
    {.Panel = nullptr, .Name = "ch5003", .Kind = K::CheckBox, .Key = "5003",
     .Caption = "События по ТС формировать из архива УКПМ"},
    {.Panel = "paValues", .Name = "ed5004", .Kind = K::SpinEdit, .Key = "5004", .Caption = "Пауза между посылками ТУ",
     .Unit = "мс"},
    {.Panel = "paValues", .Name = "ed0506", .Kind = K::SpinEdit, .Key = "0506", .Caption = "Период ОТ", .Unit = "с"},
    {.Panel = "paValues", .Name = "ed0507", .Kind = K::SpinEdit, .Key = "0507", .Caption = "Период ЗМТС", .Unit = "с"},
    {.Panel = "paValues", .Name = "ed0508", .Kind = K::SpinEdit, .Key = "0508", .Caption = "Период ЗГТИТ", .Unit = "с"},
    {.Panel = "paValues", .Name = "ed0509", .Kind = K::SpinEdit, .Key = "0509", .Caption = "Период ЗГТИИ", .Unit = "с"},
    {.Panel = "gbLinkDown", .Name = "cbLinkDownEvent", .Kind = K::ComboBox, .Key = "TrigEvenLinkDown_Cmd",
     .Caption = "Выполнить"},
    {.Panel = "gbLinkDown", .Name = "edCmdTimeout", .Kind = K::SpinEdit, .Key = "TrigEvenLinkDown_Timeout",
     .Caption = "Таймаут (c.)"},
    {.Panel = "gbLinkDown", .Name = "seCmdRepeatCount", .Kind = K::SpinEdit, .Key = "TrigEvenLinkDown_RepeatCount",
     .Caption = "Кво повторов"},
    {.Panel = "gbRoute", .Name = "cb0512", .Kind = K::ComboBox, .Key = "0512", .Caption = "Количество"},
    {.Panel = "gbRoute", .Name = "edPUNU1", .Kind = K::SpinEdit, .Key = nullptr,
     .Caption = "Адрес промежуточного ПУ НУ 1", .Minimum = 0, .Maximum = 255},
    {.Panel = "gbRoute", .Name = "edPUNU2", .Kind = K::SpinEdit, .Key = nullptr,
     .Caption = "Адрес промежуточного ПУ НУ 2", .Minimum = 0, .Maximum = 255},
    {.Panel = "gbRoute", .Name = "edPUNU3", .Kind = K::SpinEdit, .Key = nullptr,
     .Caption = "Адрес промежуточного ПУ НУ 3", .Minimum = 0, .Maximum = 255},
    {.Panel = "gbRoute", .Name = "cbDirect", .Kind = K::ComboBox, .Key = nullptr,
     .Caption = "Направление конечного ПУ НУ"},
    {.Panel = "gbRoute", .Name = "edAddrKP", .Kind = K::SpinEdit, .Key = nullptr, .Caption = "Адрес устройства КП",
     .Minimum = 0, .Maximum = 255},
};

} // namespace

// The table takes its name from the page kind; PageKind is a static constexpr, so it is usable
// here at static initialization.
const TPageTable TfrKPKOMPAS::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPKOMPAS::TfrKPKOMPAS(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    // Each control is found by the name its row gives, so a renamed row needs the same name here.
    cb5001 = Control<QComboBox>("cb5001");
    gbRoute = Control<QGroupBox>("gbRoute");
    cb0512 = Control<QComboBox>("cb0512");
    // Station edits in order, index i being station i + 1, so route.StationKeys[i] lines up with
    // edPUNU[i] in ApplyRoute.
    edPUNU = {Control<TSpinEdit>("edPUNU1"), Control<TSpinEdit>("edPUNU2"), Control<TSpinEdit>("edPUNU3")};
    // The labels are held beside their edits only so that ApplyRoute can hide each label with its
    // edit.
    lbPUNU_ = {Control<QLabel>("lbPUNU1"), Control<QLabel>("lbPUNU2"), Control<QLabel>("lbPUNU3")};
    cbDirect = Control<QComboBox>("cbDirect");
    edAddrKP = Control<TSpinEdit>("edAddrKP");
}

// A missing key, or a field that is not a TField, gives 0: with no "0512" field KompasRouteOf gets
// a count of 0.
int TfrKPKOMPAS::FieldValue(const char* key) const
{
    const auto* field = dynamic_cast<const TField*>(Device()->FindField(key));
    return field ? field->GetValue().ToInt32() : 0;
}

// ApplyRoute, not the base Load directly, does the first binding. The handlers pass the frame's
// FieldList, since the lambdas capture only this and not the list argument.
void TfrKPKOMPAS::Load(TFieldLst* list)
{
    ApplyRoute(list);
    SetChangeHandler(cb5001, [this](const void*) { ApplyRoute(FieldList); });
    SetChangeHandler(cb0512, [this](const void*) { ApplyRoute(FieldList); });
}

void TfrKPKOMPAS::ApplyRoute(TFieldLst* list)
{
    // The rule reads the stored field values, not the combos' current items, so it follows what
    // was stored.
    const TKompasRoute route = KompasRouteOf(FieldValue("5001"), FieldValue("0512"));
    gbRoute->setVisible(route.Shown);
    // A null key unbinds the control, so it neither shows nor stores any field.
    const auto bind = [this](QWidget* control, const char* key) {
        if (key)
            BindControl(control, key);
        else
            UnbindControl(control);
    };
    // Example: if KompasRouteOf gives keys for stations 1 and 2 only, edPUNU[2] and lbPUNU_[2] are
    // unbound and hidden while the first two stay bound and shown.
    for (size_t i = 0; i < edPUNU.size(); ++i) {
        bind(edPUNU[i], route.StationKeys[i]);
        const bool station = route.StationKeys[i] != nullptr;
        edPUNU[i]->setVisible(station);
        lbPUNU_[i]->setVisible(station);
    }
    bind(cbDirect, route.DirectionKey);
    bind(edAddrKP, route.AddressKey);
    // While the route is hidden, every route field is reset to its defaults so that no stale
    // addresses remain. Keys with no field, or with a field that is not a TField, are skipped.
    if (!route.Shown) {
        for (const char* key : KompasRouteKeys())
            if (auto* field = dynamic_cast<TField*>(Device()->FindField(key))) field->ResetDefaults();
    }
    // The base Load comes last so that it binds and shows the controls with the bindings chosen
    // above.
    TProtocolFrame::Load(list);
}

namespace {

// A namespace-scope TProtocolPageClass instance for this page type, constructed during static
// initialization.
const TProtocolPageClass<TfrKPKOMPAS> kPage;

} // namespace
