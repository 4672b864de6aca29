/*
 * Declares the two РПТ-80 pages. The controlled point page has the data interval spin edit in one
 * panel. The control point page has one check box with no panel. Each class only hands its table
 * to the base frame.
 */
#include "configurator/pages/FKPRPT80.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"

#include <QCheckBox>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

const TPageRow kKPRows[] = {
    {.Panel = "paValues", .Name = "ed1910", .Kind = K::SpinEdit, .Key = "1910", .Caption = "Интервал выдачи данных",
     .Unit = "с"},
};

const TPageRow kPURows[] = {
    {.Panel = nullptr, .Name = "ch1902", .Kind = K::CheckBox, .Key = "1902",
     .Caption = "Фильтровать недостоверные данные"},
};

} // namespace

// Each table takes its name from its own class's PageKind. The control point table has an empty
// panel list, matching its row's null Panel.
const TPageTable TfrKPRPT80::Table{ProtocolPageName(PageKind), kPanels, kKPRows};
const TPageTable TfrPURPT80::Table{ProtocolPageName(PageKind), {}, kPURows};

// Only passes the table to the base frame.
TfrKPRPT80::TfrKPRPT80(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
}

// Only passes the table to the base frame.
TfrPURPT80::TfrPURPT80(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
}

namespace {

// One namespace-scope TProtocolPageClass instance per page class.
const TProtocolPageClass<TfrKPRPT80> kKPRPT80Page;
const TProtocolPageClass<TfrPURPT80> kPURPT80Page;

} // namespace
