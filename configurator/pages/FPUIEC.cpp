/*
 * Builds the control point's МЭК page from a single joined row list: the encoding group, the
 * shared ASDU rows, the ДПТС ASDU combo, the shared size rows, and a tail of timing values and
 * flags. The constructor takes the shared controls through the Take methods of the mixin bases and
 * sets Veto as the page's validator. FillLists hides rg013 once the base has filled the lists.
 * Load decides after binding whether ch079 is visible, using the page layout of the device's
 * document.
 */
#include "configurator/pages/FPUIEC.h"

#include "configurator/rules/IecPage.h"
#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>

#include <vector>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paAsdu", .Kind = TPanelKind::Panel},
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

// rg013 is bound to "013" but FillLists hides it, so its value loads and stores without being
// shown.
const TPageRow kEncoding[] = {
    {.Panel = nullptr, .Name = "rg013", .Kind = K::RadioGroup, .Key = "013", .Items = {"Binary Hex", "ASCII Hex"}},
};

// Between the ASDU types and the field sizes.
const TPageRow kTSDP[] = {
    {.Panel = "paAsdu", .Name = "cbTSDP_asdu", .Kind = K::ComboBox, .Key = "iec_dp_ts_asdu", .Caption = "ASDU ДПТС",
     .WhereDocumentHasIt = true},
};

// The limits of ed055 (0..65535), seMaxFrameSize (0..255) and seSyncTime (0..59) come from these
// rows. Rows marked WhereDocumentHasIt are bound only when the document has the key.
const TPageRow kTail[] = {
    {.Panel = "paValues", .Name = "ed055", .Kind = K::SpinEdit, .Key = "055", .Caption = "Задержка начала передачи",
     .Unit = "мс", .Minimum = 0, .Maximum = 65535},
    {.Panel = "paValues", .Name = "seMaxFrameSize", .Kind = K::SpinEdit, .Key = "101", .Caption = "Макс. размер кадра",
     .Unit = "байт", .Minimum = 0, .Maximum = 255},
    {.Panel = "paValues", .Name = "seSyncTime", .Kind = K::SpinEdit, .Key = "056_2",
     .Caption = "Период синхронизации времени", .Unit = "мин.", .Minimum = 0, .Maximum = 59,
     .WhereDocumentHasIt = true},
    {.Panel = nullptr, .Name = "ch019", .Kind = K::CheckBox, .Key = "019",
     .Caption = "Останавливать работу при пропадании связи с КП"},
    {.Panel = nullptr, .Name = "ch020", .Kind = K::CheckBox, .Key = "020", .Caption = "Признак достоверности IV"},
    {.Panel = nullptr, .Name = "ch021", .Kind = K::CheckBox, .Key = "021", .Caption = "Признак достоверности NT"},
    {.Panel = nullptr, .Name = "ch074", .Kind = K::CheckBox, .Key = "074", .Caption = "Полный опрос со временем"},
    {.Panel = nullptr, .Name = "ch075", .Kind = K::CheckBox, .Key = "075", .Caption = "Двухступенчатая команда ТУ"},
    {.Panel = nullptr, .Name = "ch078", .Kind = K::CheckBox, .Key = "078",
     .Caption = "Непрерывная выдача данных на запрос класса 2"},
    {.Panel = nullptr, .Name = "ch079", .Kind = K::CheckBox, .Key = "079",
     .Caption = "Игнорировать данные в состоянии IV ", .WhereDocumentHasIt = true},
};

// JoinRows keeps the order given, and that order becomes the order of the controls. Passing
// "paAsdu" places the size rows in the same panel as the ASDU combos.
const std::vector<TPageRow> kRows = JoinRows({kEncoding, IecAsduRows(), kTSDP, IecSizeRows("paAsdu"), kTail});

} // namespace

const TPageTable TfrPUIEC::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrPUIEC::TfrPUIEC(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    rg013 = Control<TRadioGroup>("rg013");
    // Both Take calls pick their controls from those the base constructor already built, so they
    // must follow it.
    TIecAsduControls::Take(Controls());
    TIecSizeControls::Take(Controls());
    seSyncTime = Control<TSpinEdit>("seSyncTime");
    ch079 = Control<QCheckBox>("ch079");
    // Veto is bound as a member-function delegate to this page.
    OnValidate = TFieldValidateEvent::Of<&TfrPUIEC::Veto>(this);
}

void TfrPUIEC::FillLists()
{
    TProtocolFrame::FillLists();
    rg013->hide();
}

void TfrPUIEC::Load(TFieldLst* list)
{
    TProtocolFrame::Load(list);
    // Null when the device's parent is not a TDocument. The result is passed to IecPageLayoutOf
    // unchanged.
    const auto* document = dynamic_cast<const TDocument*>(Device()->Parent);
    ch079->setVisible(IecPageLayoutOf(document, *Device()).IgnoreInvalidShown);
}

void TfrPUIEC::Veto(const void* sender, TField*, const Variant& value, TFieldLst*, bool& accept)
{
    // Only seSyncTime is checked. accept is only ever cleared here and never set to true, so a
    // refusal made elsewhere still holds.
    if (sender == seSyncTime && !SyncPeriodAccepted(value)) accept = false;
}

namespace {

const TProtocolPageClass<TfrPUIEC> kPage;

} // namespace
