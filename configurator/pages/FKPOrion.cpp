/*
 * Builds the Орион-2 page: the relay protection head from TfrRelayProtection::Rows, followed by
 * this page's own value, signal and VAK rows. The constructor puts a character validator on both
 * VAK edits. ApplyType, called by the base Load and by the type change handler, recaptions signal
 * boxes from the stored "DevType".
 */
#include "configurator/pages/FKPOrion.h"

#include "configurator/rules/OrionPage.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QValidator>

#include <vector>

namespace {

using K = TControlKind;

// Refuses every text with a character the VAK edits do not take; the empty text stays
// possible while editing.
class TVakValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Any character that VakCharacterAccepted refuses makes the whole text Invalid, so it is
    // neither typed nor pasted. An empty text is Intermediate, so the edit can be cleared while
    // typing, but it does not count as accepted. Any other text is Acceptable.
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input)
            if (!VakCharacterAccepted(c.unicode())) return Invalid;
        return input.isEmpty() ? Intermediate : Acceptable;
    }
};

// "gbTIT" has four columns and "gbTS" two; "paType" is filled by the head rows.
constexpr TPagePanel kPanels[] = {
    {.Name = "paType", .Kind = TPanelKind::Panel},
    {.Name = "gbTIT", .Kind = TPanelKind::Group, .Title = "ТИТ", .Columns = 4},
    {.Name = "gbTS", .Kind = TPanelKind::Group, .Title = "ТС", .Columns = 2},
    {.Name = "paVak", .Kind = TPanelKind::Panel},
};

// After the head, in the order the block is bound. The group "ТС" is Cyrillic; "CosF"
// binds "ParamCosf".
const TPageRow kOwnRows[] = {
    {.Panel = "gbTIT", .Name = "chP", .Kind = K::CheckBox, .Key = "ParamP", .Caption = "P"},
    {.Panel = "gbTIT", .Name = "chQ", .Kind = K::CheckBox, .Key = "ParamQ", .Caption = "Q"},
    {.Panel = "gbTIT", .Name = "chS", .Kind = K::CheckBox, .Key = "ParamS", .Caption = "S"},
    {.Panel = "gbTIT", .Name = "chCosf", .Kind = K::CheckBox, .Key = "ParamCosf", .Caption = "CosF"},
    {.Panel = "gbTS", .Name = "cbTS_RPO", .Kind = K::CheckBox, .Key = "ParamTS_RPO", .Caption = "РПО"},
    {.Panel = "gbTS", .Name = "cbTS_RPV", .Kind = K::CheckBox, .Key = "ParamTS_RPV", .Caption = "РПВ"},
    {.Panel = "gbTS", .Name = "cbTS_SIGN_Disable", .Kind = K::CheckBox, .Key = "ParamTS_SIGN_Disable",
     .Caption = "Откл"},
    {.Panel = "gbTS", .Name = "cbTS_SIGN_Enable", .Kind = K::CheckBox, .Key = "ParamTS_SIGN_Enable", .Caption = "Вкл"},
    {.Panel = "gbTS", .Name = "cbTS_SIG_1MTZ", .Kind = K::CheckBox, .Key = "ParamTS_SIG_1MTZ",
     .Caption = "Сраб. 1ст. МТЗ"},
    {.Panel = "gbTS", .Name = "cbTS_SIG_2MTZ", .Kind = K::CheckBox, .Key = "ParamTS_SIG_2MTZ",
     .Caption = "Сраб. 2ст. МТЗ"},
    {.Panel = "gbTS", .Name = "cbTS_OZZ_Disable", .Kind = K::CheckBox, .Key = "ParamTS_OZZ_Disable",
     .Caption = "ОЗЗ на откл."},
    {.Panel = "gbTS", .Name = "cbTS_OZZ_SIGN", .Kind = K::CheckBox, .Key = "ParamTS_OZZ_SIGN",
     .Caption = "ОЗЗ на сигн."},
    {.Panel = "paVak", .Name = "edVak_TU1_on", .Kind = K::TextEdit, .Key = "VAK_StateTU1_On",
     .Caption = "ВАК флаг ТУ1  \"вкл.\""},
    {.Panel = "paVak", .Name = "edVak_TU1_off", .Kind = K::TextEdit, .Key = "VAK_StateTU1_Off",
     .Caption = "ВАК флаг ТУ1  \"откл.\""},
};

// Passing "gbTIT" as the values panel puts Ia .. Freq from the head in the same group, before P,
// Q, S and CosF.
const std::vector<TPageRow> kRows = TfrRelayProtection::Rows("gbTIT", kOwnRows);

} // namespace

// The table takes its name from the page kind and holds the combined rows.
const TPageTable TFrKPOrion::Table{ProtocolPageName(PageKind), kPanels, kRows};

TFrKPOrion::TFrKPOrion(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TfrRelayProtection(tree, device, PageKind, Table, parent)
{
    // The VAK edits are found by their row names.
    edVak_TU1_on = Control<QLineEdit>("edVak_TU1_on");
    edVak_TU1_off = Control<QLineEdit>("edVak_TU1_off");
    // Each validator is parented to its edit, so Qt deletes it with the edit.
    for (QLineEdit* edit : {edVak_TU1_on, edVak_TU1_off}) edit->setValidator(new TVakValidator(edit));
}

void TFrKPOrion::ApplyType()
{
    // A missing "DevType", or one that is not a TField, gives type 0 to OrionSignalCaptions.
    const auto* type = dynamic_cast<const TField*>(Device()->FindField("DevType"));
    // Each caption is applied to the control with the name the rule gives; only captions change
    // and nothing is stored.
    for (const TControlCaption& c : OrionSignalCaptions(type ? type->GetValue().ToInt32() : 0))
        SetCaption(Control(c.Control), c.Caption);
}

namespace {

// A namespace-scope TProtocolPageClass instance for this page type.
const TProtocolPageClass<TFrKPOrion> kPage;

} // namespace
