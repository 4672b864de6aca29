/*
 * Builds the МКТ-2 page from its table: the word count combo "011_mkt2_01", then thirty word radio
 * groups in the six-column group "Маска каналов". The page adds no show or hide rule of its own.
 */
#include "configurator/pages/FKPMKT2.h"

#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "platform/Format.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace {

using K = TControlKind;

// Six columns over the thirty word groups make five lines.
constexpr TPagePanel kPanels[] = {
    {.Name = "paWords", .Kind = TPanelKind::Panel},
    {.Name = "gbMask", .Kind = TPanelKind::Group, .Title = "Маска каналов", .Columns = 6},
};

// The key of word n: its kind lies in the word "009" for words 1 .. 16, in "010" after.
std::string WordKey(int n) { return platform::Format(n <= 16 ? "009_mkt2_%.2d" : "010_mkt2_%.2d", n); }

const TPageRow kHead[] = {
    {.Panel = "paWords", .Name = "cb011_mkt2_01", .Kind = K::ComboBox, .Key = "011_mkt2_01",
     .Caption = "Количество слов в цикле"},
};

// The head row first, then the Words rows that WordKey keys.
const std::vector<TPageRow> kRows = CycleWordRows(kHead, "gbMask", TfrKPMKT2::Words, WordKey);

} // namespace

const TPageTable TfrKPMKT2::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPMKT2::TfrKPMKT2(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    // Named as WordKey keys them: n = 16 gives "rg009_mkt2_16" and n = 17 gives "rg010_mkt2_17",
    // at indexes 15 and 16.
    rgWords = Controls().Run<TRadioGroup, Words>([](int n) { return "rg" + WordKey(n); });
}

namespace {

const TProtocolPageClass<TfrKPMKT2> kPage;

} // namespace
