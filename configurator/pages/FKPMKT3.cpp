/*
 * Declares the МКТ-3 page entirely by its table: three check boxes and a spin edit in one panel,
 * which the base frame builds and binds. The class holds no controls and adds no rule.
 */
#include "configurator/pages/FKPMKT3.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"

#include <QCheckBox>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

// Rows are built and bound in table order, so the spin edit ed011_mkt3_01 sits between ch1204 and
// ch1205.
const TPageRow kRows[] = {
    {.Panel = "paValues", .Name = "ch1202", .Kind = K::CheckBox, .Key = "1202", .Caption = "Обратная связь"},
    {.Panel = "paValues", .Name = "ch1204", .Kind = K::CheckBox, .Key = "1204",
     .Caption = "Передача младшего бита в группе ТС"},
    {.Panel = "paValues", .Name = "ed011_mkt3_01", .Kind = K::SpinEdit, .Key = "011_mkt3_01",
     .Caption = "Количество слов в цикле"},
    {.Panel = "paValues", .Name = "ch1205", .Kind = K::CheckBox, .Key = "1205", .Caption = "Инверсия ТС"},
};

} // namespace

const TPageTable TfrKPMKT3::Table{ProtocolPageName(PageKind), kPanels, kRows};

// Only passes the table to the base frame; no control is looked up.
TfrKPMKT3::TfrKPMKT3(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
}

namespace {

// A namespace-scope TProtocolPageClass instance for this page type.
const TProtocolPageClass<TfrKPMKT3> kPage;

} // namespace
