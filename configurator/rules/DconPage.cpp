/*
 * Turns a device's kind and the selected DCON module type into the page's module list and control
 * states, and describes the TU relay table as a grid. IsGrendalDevice feeds both DconModuleItems
 * and DconControlsOf, since the raw TIT module depends on the device kind. DconRelayRows gives one
 * row per relay map of a DCON block, and DconRelayGridSpec reads each row's record fields by
 * position. Nothing here touches widgets; the page applies the results.
 */
#include "configurator/rules/DconPage.h"

#include "model/uDevProtocols.h"
#include "model/uGrendal.h"

#include <string>
#include <utility>

namespace {

// The two lists share their first three items with the same codes; the second only adds "I-7017"
// as 3.
const TPickList kDconModules = {{"I-7051/51D", 0}, {"I-7052/52D", 1}, {"I-7045/45D", 2}};
const TPickList kDconModulesGrendal = {{"I-7051/51D", 0}, {"I-7052/52D", 1}, {"I-7045/45D", 2}, {"I-7017", 3}};

// The captions of the relay map's fields, in their order.
constexpr const char* kDconRelayCaptions[] = {"Тип", "Исп-Кан-Вкл", "Исп-Кан-Откл", "Вкл-Кан", "Откл-Кан"};

} // namespace

// True for a TDeviceGrendal or any class derived from it, since the test is a dynamic_cast on the
// object.
bool IsGrendalDevice(const TDevice& device) { return dynamic_cast<const TDeviceGrendal*>(&device) != nullptr; }

const TPickList& DconModuleItems(bool grendalDevice) { return grendalDevice ? kDconModulesGrendal : kDconModules; }

TDconControls DconControlsOf(bool grendalDevice, std::optional<int> moduleType)
{
    TDconControls controls;
    // With no module selected, every flag keeps its false default.
    if (!moduleType) return controls;
    controls.HoldTimeEnabled = *moduleType == DconHoldTimeModule;
    controls.RawTitEnabled = *moduleType == DconRawTitModule(grendalDevice);
    // The relay table follows the hold time, so it is shown exactly when the module is
    // DconHoldTimeModule.
    controls.RelayTableShown = controls.HoldTimeEnabled;
    return controls;
}

std::vector<TGridRow> DconRelayRows(const TDevProtocol* block)
{
    // A null block or a protocol block of any other type fails the cast, so the table gets no
    // rows.
    const auto* dcon = dynamic_cast<const TDevProtocolDCON*>(block);
    if (!dcon) return {};
    // RecordRows takes the count and a callback from index to record, here the block's relay map
    // at that index.
    return RecordRows(dcon->ParamTUCount(), [dcon](int index) -> TFieldLst* { return dcon->ParamTUByIndex(index); });
}

TGridSpec DconRelayGridSpec()
{
    TGridSpec spec;
    TGridColumn number;
    number.Caption = "№";
    number.Width = 30;
    number.TextPad = 0;
    number.Focusable = false;
    number.Text = [](const TGridRow& row) { return std::to_string(row.Number); };
    number.Look = [](const TGridRow&) { return TCellLook{.Background = TCellBackground::ButtonFace}; };
    spec.Columns.push_back(std::move(number));
    // tuColumnCount is 6, so this runs 5 times; loop index f binds grid column f + 1 to field f
    // and takes caption f.
    for (int f = 0; f < tuColumnCount - 1; ++f) {
        TGridColumn column;
        column.Caption = kDconRelayCaptions[f];
        column.TextPad = 0;
        column.EditField = TFieldRef::ByIndex(f);
        column.CommandField = TFieldRef::ByIndex(f);
        column.Editor.Kind = TEditorKind::Spin;
        column.Editor.LimitsFromField = true;
        // Up to the field's own maximum: a nibble stops at 15, the type at 255.
        column.CtrlStep = [field = column.CommandField](const TGridRow& row, int64_t value,
                                                        bool up) -> std::optional<int64_t> {
            // The field is found per row, so a row whose record lacks it gets no step.
            const TField* shown = field.Resolve(row);
            return shown ? CappedStep(shown->MaxValue)(row, value, up) : std::nullopt;
        };
        column.Fills = true;
        column.DigitEdits = true;
        spec.Columns.push_back(std::move(column));
    }
    spec.Help = TGridHelp::None;
    spec.Fit = TGridFit::HoldsRows;
    return spec;
}
