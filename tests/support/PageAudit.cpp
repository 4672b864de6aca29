/*
 * Checks a parameter page's widgets against a table of expected controls and reports all
 * mismatches in one gtest result. For each table entry it finds the widget by object name, then
 * compares its class name, caption, combo or radio items, unit label and bound field. A second
 * pass flags any control the page has bound to a field that no entry names. Problems build up in
 * one string stream, each on its own indented line starting with the control name. The page's
 * object name heads the failure message.
 */
#include "tests/support/PageAudit.h"

#include "configurator/binding/ParamBinding.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/widgets/uParamFrame.h"
#include "model/uDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <set>
#include <sstream>
#include <string>

namespace testsupport {

namespace {

// The caption of a widget as the audit reads it.
QString TextOf(const TParamFrame& page, const QWidget* widget)
{
    if (auto* check = qobject_cast<const QCheckBox*>(widget)) return check->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    // Any other widget, such as a spin edit or combo, takes its caption from a label on the page
    // whose buddy it is. The first such label found wins. The placeholder keeps a failure message
    // readable when there is none.
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->buddy() == widget) return label->text();
    return QStringLiteral("<no caption>");
}

// Items are (text, value) pairs: a combo's item data read as int, or a TRadioGroup button's index.
// Any other widget gives an empty list, so an entry that expects items on such a widget fails.
std::vector<std::pair<QString, int>> ItemsOf(const QWidget* widget)
{
    std::vector<std::pair<QString, int>> items;
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) items.emplace_back(combo->itemText(i), combo->itemData(i).toInt());
    } else if (auto* group = qobject_cast<const TRadioGroup*>(widget)) {
        for (int i = 0; i < group->Count(); ++i) items.emplace_back(group->Button(i)->text(), i);
    }
    return items;
}

std::string Quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }

} // namespace

::testing::AssertionResult AuditPage(const TParamFrame& page, const TFieldLst& list,
                                     std::span<const TAuditControl> controls)
{
    std::ostringstream problems;
    const std::string where = page.objectName().toStdString();
    std::set<const QWidget*> listed;

    for (const TAuditControl& c : controls) {
        const QWidget* widget = page.findChild<QWidget*>(c.Name);
        // A missing widget skips every other check for that entry.
        if (!widget) {
            problems << "\n  " << c.Name << ": missing";
            continue;
        }
        // Recorded before the checks, so the final pass does not report this widget again as
        // missing from the table.
        listed.insert(widget);
        // The exact meta-object class name is compared, so a subclass does not pass for its base.
        if (std::string(widget->metaObject()->className()) != c.Class)
            problems << "\n  " << c.Name << ": a " << widget->metaObject()->className() << ", not a " << c.Class;
        if (c.Text && TextOf(page, widget) != QString::fromUtf8(c.Text))
            problems << "\n  " << c.Name << ": text " << Quoted(TextOf(page, widget)) << ", not \"" << c.Text << "\"";
        if (!c.Items.empty()) {
            std::vector<std::pair<QString, int>> expected;
            for (const auto& [text, value] : c.Items) expected.emplace_back(QString::fromUtf8(text), value);
            const std::vector<std::pair<QString, int>> items = ItemsOf(widget);
            if (items != expected) {
                problems << "\n  " << c.Name << ": items";
                // The report lists the items actually found, not the expected ones.
                for (const auto& [text, value] : items) problems << " " << Quoted(text) << "=" << value;
            }
        }
        if (c.Unit) {
            // The unit label's name is the control's ControlKey placed between "lb" and "Unit".
            const std::string unitName = "lb" + ControlKey(c.Name) + "Unit";
            const auto* unit = page.findChild<QLabel*>(QString::fromStdString(unitName));
            if (!unit || unit->text() != QString::fromUtf8(c.Unit))
                problems << "\n  " << c.Name << ": unit " << (unit ? Quoted(unit->text()) : "missing") << ", not \""
                         << c.Unit << "\"";
        }
        const TField* bound = page.FieldOf(const_cast<QWidget*>(widget));
        // An entry may carry its own field list; otherwise its key is looked up in the list given
        // to the audit.
        const TFieldLst& keys = c.List ? *c.List : list;
        // With no key the entry expects an unbound widget (nullptr), so any binding is reported. A
        // key the list lacks also gives nullptr, and the message then names the missing key.
        const TField* expected = c.Key ? dynamic_cast<const TField*>(keys.FindField(c.Key)) : nullptr;
        if (bound != expected) {
            problems << "\n  " << c.Name << ": ";
            if (!expected)
                problems << "bound, though " << (c.Key ? std::string("the list has no \"") + c.Key + "\"" : "listed unbound");
            else if (!bound)
                problems << "unbound, not bound to \"" << c.Key << "\"";
            else
                problems << "bound to another field than \"" << c.Key << "\"";
        }
    }
    // Controls with no field or no widget are ignored here.
    for (const TBoundControl* control : page.Controls()) {
        const QWidget* widget = TParamFrame::WidgetOf(*control);
        if (control->Field() && widget && !listed.count(widget))
            problems << "\n  " << widget->objectName().toStdString() << ": bound, and not in the audit table";
    }
    const std::string found = problems.str();
    if (found.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ":" << found;
}

} // namespace testsupport
