/*
 * Builds the УТМ-7 page from a table made at start-up: the head check box, then two rows for each
 * message, one spin edit and one radio group on the keys UTM7MessageKeys gives. The constructor
 * then collects those controls by the same names into edAddress and rgKind.
 */
#include "configurator/pages/FKPUTM7.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "platform/Format.h"

#include <QCheckBox>

#include <vector>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paMessages", .Kind = TPanelKind::Panel},
};

const TPageRow kHead[] = {
    {.Panel = nullptr, .Name = "ch2302", .Kind = K::CheckBox, .Key = "2302",
     .Caption = "Изменение знака ТИ при приёме и выдачи в канале связи"},
};

// Message n in two rows: the address or group, its kind beside it.
std::vector<TPageRow> MakeRows()
{
    // The head row comes first, ahead of every message row.
    std::vector<TPageRow> rows(std::begin(kHead), std::end(kHead));
    for (int n = 1; n <= UTM7Messages; ++n) {
        const TUTM7MessageKeys keys = UTM7MessageKeys(n);
        // For n = 3 the caption reads "Информационное сообщение 3:    Адрес/Группа"; the name is
        // "ed" followed by the message's address key.
        rows.push_back({.Panel = "paMessages", .Name = KeptText("ed" + keys.Address), .Kind = K::SpinEdit,
                        .Key = KeptText(keys.Address),
                        .Caption = KeptText(platform::Format("Информационное сообщение %d:    Адрес/Группа", n))});
        // The kind's radio group sits beside the address on the same line and offers the
        // TsTitItems choices.
        rows.push_back({.Panel = "paMessages", .Name = KeptText("rg" + keys.Kind), .Kind = K::RadioGroup,
                        .Key = KeptText(keys.Kind), .Items = TsTitItems(), .Beside = true});
    }
    return rows;
}

const std::vector<TPageRow> kRows = MakeRows();

} // namespace

const TPageTable TfrKPUTM7::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPUTM7::TfrKPUTM7(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    for (int n = 1; n <= UTM7Messages; ++n) {
        const TUTM7MessageKeys keys = UTM7MessageKeys(n);
        // Message n is kept at index n - 1, so message 1 is at 0 and message 7 at 6.
        const auto i = static_cast<size_t>(n - 1);
        // The names are built exactly as in MakeRows, so each lookup finds the control the table
        // made.
        edAddress[i] = Control<TSpinEdit>(("ed" + keys.Address).c_str());
        rgKind[i] = Control<TRadioGroup>(("rg" + keys.Kind).c_str());
    }
}

namespace {

const TProtocolPageClass<TfrKPUTM7> kPage;

} // namespace
