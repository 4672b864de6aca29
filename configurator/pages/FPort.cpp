/*
 * Shows the parameters of one TUART. The constructor builds PortPageTable into a vertical column
 * and looks up its controls by name. FillLists fills the mode combo cb016 from the port. Load
 * binds the controls, changes the page by port kind, and then runs the mode rule, which enables or
 * disables controls by the chosen mode and runs again on each change of cb016.
 */
#include "configurator/pages/FPort.h"

#include "configurator/rules/PageRules.h"
#include "configurator/widgets/PageBuilder.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "model/uDravo7.h"
#include "model/uHask1.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include <string_view>

TfrPort::TfrPort(QTreeWidget* tree, TUART* port, QWidget* parent) : TParamFrame(tree, port, parent), port_(port)
{
    setObjectName("frPort");
    auto* column = new QVBoxLayout(this);
    const TPageControls c = BuildPage(*this, *column, PortPageTable());
    // The stretch sits under the last group and keeps the groups packed at the top.
    column->addStretch(1);

    gbMode = c.Get<QGroupBox>("gbMode");
    cb016 = c.Get<QComboBox>("cb016");
    ch018 = c.Get<QCheckBox>("ch018");
    gbFlags = c.Get<QGroupBox>("gbFlags");
    chInverseRxD = c.Get<QCheckBox>("chInverseRxD");
    chInverseTxD = c.Get<QCheckBox>("chInverseTxD");
    rgLevel = c.Get<TRadioGroup>("rgLevel");
    ch058 = c.Get<QCheckBox>("ch058");
    chFullPacket = c.Get<QCheckBox>("chFullPacket");
    chInversDE = c.Get<QCheckBox>("chInversDE");
    gbTimes = c.Get<QGroupBox>("gbTimes");
    edSendLider = c.Get<TSpinEdit>("edSendLider");
    edWindow = c.Get<TSpinEdit>("edWindow");
}

void TfrPort::FillLists()
{
    // The mode items come from the port itself, so ports of different kinds offer different lists.
    FillCombo(cb016, PortModeItems(*port_));
}

void TfrPort::Load(TFieldLst* list)
{
    TParamFrame::Load(list);
    // Ports of other kinds show and enable their controls by their own rules here.
    if (dynamic_cast<TADSP*>(port_)) {
        ch058->setText("Непрерывная несущая");
        // The group keeps only the flags the channel uses; its layout shrinks to them.
        for (const TPageRow& row : PortPageTable().Rows)
            if (row.Panel && std::string_view(row.Panel) == "gbFlags")
                if (auto* w = findChild<QWidget*>(row.Name)) w->setVisible(PortFlagShown(*port_, FieldOf(w)));
        cb016->hide();
    } else if (dynamic_cast<TPortA*>(port_)) {
        // "Port A" keeps only the group holding "Дуплекс", its mode shown but fixed.
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(w->isAncestorOf(ch018));
        EnableControl(cb016, false);
    }
    // Set after the per-kind changes, so each mode change runs the rule on the controls as they
    // now stand.
    SetChangeHandler(cb016, [this](const void*) { ApplyModeRule(); });
    // Run once here so the enabled states match the mode that was just loaded.
    ApplyModeRule();
}

void TfrPort::ApplyModeRule()
{
    std::optional<int> mode;
    // mode stays empty when no item is chosen (index -1), and PortModeRule gets nullopt to decide
    // that case.
    if (cb016->currentIndex() >= 0) mode = cb016->currentData().toInt();
    for (const auto& [name, enabled] : PortModeRule(*port_, mode))
        EnableControl(findChild<QWidget*>(QString::fromStdString(name)), enabled);
}
