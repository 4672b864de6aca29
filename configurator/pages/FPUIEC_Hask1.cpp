/*
 * Builds the МЭК role page of a control point for one family, from panels and a joined row list
 * that other families' pages reuse through Panels and Rows. The public constructor delegates with
 * TDeviceFamily::Hask and this page's own Table. The second constructor accepts another family and
 * table, then takes the controls by name, so that table must contain these rows. FillLists fills
 * only seven combos, each from IecRolePageItems looked up by the combo's object name.
 */
#include "configurator/pages/FPUIEC_Hask1.h"

#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

namespace {

using K = TControlKind;

// gbTimeouts and gbWindow lay out their rows in two columns each.
constexpr TPagePanel kPanels[] = {
    {.Name = "paAsdu", .Kind = TPanelKind::Panel},
    {.Name = "gbSizes", .Kind = TPanelKind::Group, .Title = "Размеры полей"},
    {.Name = "gbTimeouts", .Kind = TPanelKind::Group, .Title = "Таймауты", .Columns = 2},
    {.Name = "gbWindow", .Kind = TPanelKind::Group, .Title = "Размеры окна", .Columns = 2},
    {.Name = "gbIEC", .Kind = TPanelKind::Group, .Title = "Формирование признака достоверности для МЭК"},
};

const TPageRow kEncoding[] = {
    {.Panel = nullptr, .Name = "rg013", .Kind = K::RadioGroup, .Key = "013", .Items = {"Binary Hex", "ASCII Hex"}},
};

const TPageRow kFlags[] = {
    {.Panel = nullptr, .Name = "ch019", .Kind = K::CheckBox, .Key = "019",
     .Caption = "Останавливать работу при пропадании связи с КП"},
    {.Panel = nullptr, .Name = "ch074", .Kind = K::CheckBox, .Key = "074", .Caption = "Полный опрос со временем"},
    {.Panel = nullptr, .Name = "ch075", .Kind = K::CheckBox, .Key = "075", .Caption = "Двухступенчатая команда ТУ"},
    {.Panel = "gbIEC", .Name = "ch020", .Kind = K::CheckBox, .Key = "020", .Caption = "Признак достоверности IV"},
    {.Panel = "gbIEC", .Name = "ch021", .Kind = K::CheckBox, .Key = "021", .Caption = "Признак достоверности NT"},
};

// Comes from Rows(), so this page and other families' pages share one row definition. It is
// declared before Table, which is initialized from it.
const std::vector<TPageRow> kRows = TfrPUIEC_Hask1::Rows();

} // namespace

const TPageTable TfrPUIEC_Hask1::Table{"TfrPUIEC_Hask1", kPanels, kRows};

// A span over the static array, which lives as long as the program does.
std::span<const TPagePanel> TfrPUIEC_Hask1::Panels() { return kPanels; }

std::vector<TPageRow> TfrPUIEC_Hask1::Rows()
{
    // The row order here is also the order of the controls on the page.
    return JoinRows({kEncoding, IecAsduRows(), IecSizeRows("gbSizes"), IecTimeoutRows(), kFlags});
}

TfrPUIEC_Hask1::TfrPUIEC_Hask1(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TfrPUIEC_Hask1(tree, device, TDeviceFamily::Hask, Table, parent)
{
}

TfrPUIEC_Hask1::TfrPUIEC_Hask1(QTreeWidget* tree, TDevice* device, TDeviceFamily family, const TPageTable& table,
                               QWidget* parent)
    : TFamilyRoleFrame(tree, device, family, TFamilyRolePage::PUIEC, table, parent)
{
    rg013 = Control<TRadioGroup>("rg013");
    TIecAsduControls::Take(Controls());
    TIecSizeControls::Take(Controls());
    TIecTimeoutControls::Take(Controls());
    ch019 = Control<QCheckBox>("ch019");
    // Hidden in the constructor, so rg013 stays bound but is never shown.
    rg013->hide();
}

void TfrPUIEC_Hask1::FillLists()
{
    // Every item list is found by the combo's objectName, so renaming a row's Name changes which
    // list it gets.
    for (QComboBox* combo : {cb065, cb066, cb067, cb061, cb062, cb063, cb064})
        FillCombo(combo, *IecRolePageItems(combo->objectName().toStdString()));
}
