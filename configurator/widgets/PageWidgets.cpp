/*
 * Factory functions that make a page's widgets, each with its parent and an object name, so that
 * lookups by name, such as TPageControls, and tests can find them. AddRow lays one captioned
 * editor into a grid row and names its labels after the editor's own name through ControlKey.
 */
#include "configurator/widgets/PageWidgets.h"

#include "configurator/binding/ParamBinding.h"
#include "configurator/widgets/ParamControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <utility>

namespace {

// A widget of class W made with the arguments and named for lookups and tests.
template <class W, class... Args>
W* Named(const char* name, Args&&... args)
{
    // The arguments go to W's constructor in the order given, so each caller passes the parent
    // where that class's constructor expects it.
    auto* widget = new W(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

} // namespace

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) { return Named<QLabel>(name, text, parent); }

QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& text)
{
    return Named<QCheckBox>(name, text, parent);
}

QComboBox* NewCombo(QWidget* parent, const char* name) { return Named<QComboBox>(name, parent); }

TSpinEdit* NewSpin(QWidget* parent, const char* name, double minimum, double maximum)
{
    auto* spin = Named<TSpinEdit>(name, parent);
    // A range is set only when minimum is below maximum; equal or swapped bounds leave the spin
    // edit's own range.
    if (minimum < maximum) spin->SetDesignedRange(minimum, maximum);
    return spin;
}

TRadioGroup* NewRadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items)
{
    auto* group = Named<TRadioGroup>(name, title, parent);
    group->SetItems(items);
    return group;
}

TIPAddressEdit* NewIPEdit(QWidget* parent, const char* name) { return Named<TIPAddressEdit>(name, parent); }

QGroupBox* NewGroup(QWidget* parent, const char* name, const QString& title)
{
    return Named<QGroupBox>(name, title, parent);
}

void FillCombo(QComboBox* combo, const TPickList& items)
{
    combo->clear();
    // The list is cleared first, so a refill replaces the items; each value is kept as qlonglong
    // item data.
    for (const auto& [text, value] : items) combo->addItem(QStr(text), QVariant::fromValue<qlonglong>(value));
}

TRowLabels AddRow(QGridLayout* grid, QWidget* editor, const QString& caption, const QString& unit, int row,
                  int column)
{
    // A negative row appends the editor below the grid's current rows.
    if (row < 0) row = grid->rowCount();
    QWidget* parent = grid->parentWidget();
    // The labels are named "lb" + key and "lb" + key + "Unit", where the key is derived from the
    // editor's name.
    const std::string key = ControlKey(editor->objectName().toStdString());
    TRowLabels labels;
    labels.Caption = NewLabel(parent, ("lb" + key).c_str(), caption);
    // The caption label is the editor's buddy, so its mnemonic moves the focus to the editor.
    labels.Caption->setBuddy(editor);
    grid->addWidget(labels.Caption, row, column);
    // A row takes up to three grid columns from column: caption, editor and unit.
    grid->addWidget(editor, row, column + 1);
    // An empty unit makes no unit label, and the returned Unit keeps its default.
    if (!unit.isEmpty()) {
        labels.Unit = NewLabel(parent, ("lb" + key + "Unit").c_str(), unit);
        grid->addWidget(labels.Unit, row, column + 2);
    }
    return labels;
}
