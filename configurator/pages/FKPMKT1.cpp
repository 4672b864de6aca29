/*
 * Builds the МКТ-1 page: the word count combo cb2601 followed by one radio group per cycle word,
 * from CycleWordRows. UpdateControls shows or hides each word's group by MKT1WordShown from the
 * count selected in cb2601.
 */
#include "configurator/pages/FKPMKT1.h"

#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "platform/Format.h"

#include <QComboBox>
#include <QGroupBox>

#include <optional>
#include <string>
#include <vector>

namespace {

using K = TControlKind;

// Five words to a line: words 6 to 10 fill the second line, which goes with them.
constexpr TPagePanel kPanels[] = {
    {.Name = "paWords", .Kind = TPanelKind::Panel},
    {.Name = "gbWords", .Kind = TPanelKind::Group, .Title = "Определение информационных слов", .Columns = 5},
};

// Word n gets "26_" and two digits: n = 3 gives "26_03", and its radio group is "rg26_03".
std::string WordKey(int n) { return platform::Format("26_%.2d", n); }

const TPageRow kHead[] = {
    {.Panel = "paWords", .Name = "cb2601", .Kind = K::ComboBox, .Key = "2601", .Caption = "Количество слов в цикле"},
};

// The head row first, then MKT1Words word rows in the group "gbWords".
const std::vector<TPageRow> kRows = CycleWordRows(kHead, "gbWords", MKT1Words, WordKey);

} // namespace

const TPageTable TfrKPMKT1::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPMKT1::TfrKPMKT1(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    cb2601 = Control<QComboBox>("cb2601");
    // Collects the MKT1Words radio groups by the same names WordKey gave the rows, word n at index
    // n - 1.
    rgWords = Controls().Run<TRadioGroup, MKT1Words>([](int n) { return "rg" + WordKey(n); });
}

void TfrKPMKT1::UpdateControls()
{
    // The count stays empty while cb2601 has no selection (index -1), and MKT1WordShown is then
    // called without a count.
    std::optional<int> words;
    if (cb2601->currentIndex() >= 0) words = cb2601->currentData().toInt();
    // n runs from 1 and the array from 0, hence the n - 1.
    for (int n = 1; n <= MKT1Words; ++n) SetShown(rgWords[static_cast<size_t>(n - 1)], MKT1WordShown(n, words));
}

namespace {

const TProtocolPageClass<TfrKPMKT1> kPage;

} // namespace
