/*
 * Implements three editing controls. The first is a spin edit that trims trailing zeros from its
 * text and keeps typed out-of-range numbers until fixup clamps them. The second is a radio group
 * whose checked button's index is held in index_ and reported through ItemIndexChanged. The third
 * is an IPv4 edit whose validator admits only what IPv4Entry calls complete or partial, and whose
 * fixup falls back to the last complete text kept in complete_.
 */
#include "configurator/widgets/ParamControls.h"

#include "configurator/binding/ParamBinding.h"

#include <QButtonGroup>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

TSpinEdit::TSpinEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(0);
    // Until a field or the design says otherwise: every whole number a field holds.
    setRange(INT32_MIN, UINT32_MAX);
    // Without tracking, valueChanged comes once editing finishes rather than on each keystroke.
    setKeyboardTracking(false);
}

void TSpinEdit::SetDesignedRange(double minimum, double maximum)
{
    designed_ = {minimum, maximum};
    setRange(minimum, maximum);
}

void TSpinEdit::SetFloat(bool floating, int decimals)
{
    // Decimals matter only for a floating edit, so a repeated call changes nothing and keeps the
    // shown text.
    if (float_ == floating && (!floating || this->decimals() == decimals)) return;
    float_ = floating;
    setDecimals(floating ? decimals : 0);
}

QString TSpinEdit::textFromValue(double value) const
{
    QString text = QDoubleSpinBox::textFromValue(value);
    if (float_) {
        // "1.2500000" reads "1.25", "3.0000000" reads "3".
        const QString point = locale().decimalPoint();
        // The point is compared by its locale length, and a text without a point is left
        // untouched.
        if (const qsizetype at = text.lastIndexOf(point); at >= 0) {
            qsizetype end = text.size();
            while (end > at + point.size() && text[end - 1] == u'0') --end;
            if (end == at + point.size()) end = at;
            text.truncate(end);
        }
    }
    return text;
}

QValidator::State TSpinEdit::validate(QString& text, int& pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    // Only text that Number reads as a number is raised to Intermediate, so letters stay Invalid
    // and their keystroke is refused.
    if (state == QValidator::Invalid && Number(text)) return QValidator::Intermediate;
    return state;
}

void TSpinEdit::fixup(QString& text) const
{
    // Text that Number rejects goes to Qt's own fixup.
    if (const std::optional<double> number = Number(text))
        text = textFromValue(std::clamp(*number, minimum(), maximum()));
    else
        QDoubleSpinBox::fixup(text);
}

std::optional<double> TSpinEdit::Number(const QString& text) const
{
    const QString t = text.trimmed();
    if (!float_) {
        qsizetype first = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
        if (first == t.size()) return std::nullopt;
        for (qsizetype i = first; i < t.size(); ++i)
            if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    }
    bool ok = false;
    // Whole text holds only digits, so the locale-free parse suffices; floating text uses the
    // widget locale's decimal point.
    const double value = float_ ? locale().toDouble(t, &ok) : t.toDouble(&ok);
    // Infinities and NaN are refused, so fixup always clamps a finite number.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

TRadioGroup::TRadioGroup(QWidget* parent) : TRadioGroup(QString(), parent) {}

TRadioGroup::TRadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(group_, &QButtonGroup::buttonToggled, this, &TRadioGroup::Toggled);
}

void TRadioGroup::SetItems(const QStringList& items)
{
    // Unchecking first reports -1 while the old buttons still exist.
    SetItemIndex(-1);
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    for (const QString& text : items) AddItem(text);
}

int TRadioGroup::AddItem(const QString& text)
{
    // Button ids equal their positions, because the next id is the count before adding: 0, 1, 2.
    const int index = Count();
    auto* button = new QRadioButton(text, this);
    group_->addButton(button, index);
    layout()->addWidget(button);
    return index;
}

int TRadioGroup::Count() const
{
    return static_cast<int>(group_->buttons().size());
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton*>(group_->button(index));
}

void TRadioGroup::SetItemIndex(int index)
{
    // With three buttons, an index of 5 or -3 becomes -1.
    if (index < 0 || index >= Count()) index = -1;
    if (index == index_) return;
    if (index >= 0) {
        // index_ and the signal are updated in Toggled.
        Button(index)->setChecked(true); // Toggled follows
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    group_->setExclusive(false);
    if (QAbstractButton* checked = group_->checkedButton()) checked->setChecked(false);
    group_->setExclusive(true);
    // The manual uncheck reaches Toggled with checked false, which Toggled ignores, so -1 is set
    // and reported here.
    index_ = -1;
    emit ItemIndexChanged(-1);
}

void TRadioGroup::Toggled(QAbstractButton* button, bool checked)
{
    const int id = group_->id(button);
    // When the checked button changes, the old one's uncheck is skipped and only the new one's
    // check counts.
    if (!checked || id == index_) return;
    index_ = id;
    emit ItemIndexChanged(id);
}

// Keeps the entry to what may become an address; an incomplete entry the user leaves
// becomes the edit's last whole address again.
class TIPAddressEdit::TValidator : public QValidator {
public:
    explicit TValidator(TIPAddressEdit* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& text, int&) const override
    {
        switch (IPv4Entry(text.toStdString())) {
        case TAddressEntry::Complete: return Acceptable;
        case TAddressEntry::Partial: return Intermediate;
        case TAddressEntry::Invalid: break;
        }
        return Invalid;
    }
    void fixup(QString& text) const override
    {
        // Only an entry the user edited falls back; program-set text stays.
        if (edit_->isModified()) text = edit_->complete_;
    }

private:
    TIPAddressEdit* edit_;
};

TIPAddressEdit::TIPAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new TValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Partial texts leave complete_ at the last whole one.
        if (IsComplete()) complete_ = text;
    });
}

bool TIPAddressEdit::IsComplete() const { return IPv4Entry(text().toStdString()) == TAddressEntry::Complete; }
