/*
 * Builds the Гранит controlled-point page on TGranitFrame. It adds the device-type combo, a
 * "Проверка" button above the link-down group, and the function-block grid that FillLists places.
 * The block check runs directly on a click. When focus leaves the grid, the check is instead
 * posted through the event queue, except when a mouse press moved focus to the button. The posted
 * check captures the device rather than the page. When the program's tree view exists, it first
 * confirms that the tree's document still contains that device.
 */
#include "configurator/pages/FKPGranit.h"

#include "configurator/widgets/FGranitAFBGrid.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/widgets/TreeView.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo2.h"
#include "platform/ErrorDisplay.h"
#include "platform/Windows.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "gbTiming", .Kind = TPanelKind::Group},
    {.Name = "gbLinkDown", .Kind = TPanelKind::Group, .Title = "Обработка события пропадания связи"},
};

// seLinkDownCmdVAK has no key: Load binds it by the document's family.
const TPageRow kRows[] = {
    {.Panel = "gbTiming", .Name = "cb0901", .Kind = K::ComboBox, .Key = "0901", .Caption = "Тип устройства"},
    {.Panel = "gbTiming", .Name = "ed0906", .Kind = K::SpinEdit, .Key = "0906", .Caption = "Период опроса КП",
     .Unit = "с"},
    {.Panel = "gbTiming", .Name = "ed0907", .Kind = K::SpinEdit, .Key = "0907", .Caption = "Период опроса ТС",
     .Unit = "с"},
    {.Panel = "gbTiming", .Name = "ed0908", .Kind = K::SpinEdit, .Key = "0908", .Caption = "Период опроса ТИТ",
     .Unit = "с"},
    {.Panel = "gbTiming", .Name = "ed0909", .Kind = K::SpinEdit, .Key = "0909", .Caption = "Период опроса ТИИ",
     .Unit = "с"},
    {.Panel = "gbTiming", .Name = "seSMeandrTimeout", .Kind = K::SpinEdit, .Key = "SMeandrPeriod",
     .Caption = "Период отправки\nмеандра (мс)"},
    {.Panel = "gbLinkDown", .Name = "cbLinkDownEvent", .Kind = K::ComboBox, .Key = "TrigEvenLinkDown_Cmd",
     .Caption = "Сервисная команда"},
    {.Panel = "gbLinkDown", .Name = "seLinkDownCmdVAK", .Kind = K::SpinEdit, .Key = nullptr, .Caption = "номер"},
    {.Panel = "gbLinkDown", .Name = "edCmdTimeout", .Kind = K::SpinEdit, .Key = "TrigEvenLinkDown_Timeout",
     .Caption = "Таймаут (c.)"},
    {.Panel = "gbLinkDown", .Name = "seCmdRepeatCount", .Kind = K::SpinEdit, .Key = "TrigEvenLinkDown_RepeatCount",
     .Caption = "Кво повторов"},
};

// Whether the document still holds the device. The address is compared with the
// document's devices before anything is read through it: a check posted before the
// document was replaced points into a freed one.
bool HoldsDevice(const TZumo2Doc* document, const TDevice* device)
{
    // The loop condition stops at once on a null document, so a view without a document holds no
    // device.
    for (int i = 0; document && i < document->DeviceCount(); ++i)
        if (document->DeviceByIndex(i) == device) return true;
    return false;
}

} // namespace

const TPageTable TfrKPGranit::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPGranit::TfrKPGranit(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TGranitFrame(tree, device, PageKind, Table,
                   {"cbLinkDownEvent", "seLinkDownCmdVAK", {"seLinkDownCmdVAK", "lbLinkDownCmdVAK"}}, parent)
{
    cb0901 = Control<QComboBox>("cb0901");
    gbTiming = Control<QGroupBox>("gbTiming");
    gbLinkDown = Control<QGroupBox>("gbLinkDown");
    seLinkDownCmdVAK = Control<TSpinEdit>("seLinkDownCmdVAK");

    btnCheck = new QPushButton(QStringLiteral("Проверка"), this);
    btnCheck->setObjectName("btnCheck");
    // Inserted at gbLinkDown's index, so the button sits directly above the link-down group.
    Column()->insertWidget(Column()->indexOf(gbLinkDown), btnCheck, 0, Qt::AlignLeft);
    connect(btnCheck, &QPushButton::clicked, this, platform::Guarded([this] { CheckDeviceAfb(*Device()); }));
}

void TfrKPGranit::FillLists()
{
    TGranitFrame::FillLists();
    FillCombo(cb0901, GranitDeviceTypeItems());
    PlaceGrid(btnCheck, {gbTiming, gbLinkDown});
    // Assigning OnLeave on each FillLists replaces any earlier handler rather than adding a second
    // one.
    Grid()->OnLeave = [this](Qt::FocusReason reason) { GridLeft(reason); };
}

void TfrKPGranit::Load(TFieldLst* list)
{
    // LoadFamily runs before the base load, so seLinkDownCmdVAK's family-dependent binding exists
    // before the values are read.
    LoadFamily();
    TGranitFrame::Load(list);
    ShowCells();
}

void TfrKPGranit::GridLeft(Qt::FocusReason reason)
{
    // "Проверка" checks when it is clicked: the focus it takes at the press is no
    // second check. Tab onto it is a leaving like any other.
    if (reason == Qt::MouseFocusReason && QApplication::focusWidget() == btnCheck) return;
    PostCheck();
}

void TfrKPGranit::PostCheck()
{
    TDevice* device = Device();
    // QPointer becomes null if the view is destroyed before the queued call runs.
    QPointer<TDocTreeView> view = qobject_cast<TDocTreeView*>(Tree);
    // With a view, the call is queued on the view, so it outlives the page. Without one, it is
    // queued on the page, and Qt drops it if the page is destroyed first.
    QObject* context = view ? static_cast<QObject*>(view.data()) : this;
    // shown records whether a view existed at posting. A view that later became null then skips
    // the check, while a page made alone skips only the document test.
    const bool shown = !view.isNull();
    QMetaObject::invokeMethod(
        context,
        [device, view, shown] {
            platform::RunGuarded([&] {
                if (platform::IsTerminating()) return;
                if (shown && (!view || !HoldsDevice(view->DocTree().Document(), device))) return;
                // When a view was present, the device is dereferenced only after HoldsDevice found
                // it in that view's document.
                CheckDeviceAfb(*device);
            });
        },
        Qt::QueuedConnection);
}

namespace {

// A namespace-scope object of TProtocolPageClass for this page, constructed during static
// initialization.
const TProtocolPageClass<TfrKPGranit> kPage;

} // namespace
