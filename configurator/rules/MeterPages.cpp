/*
 * Builds, on first use, a map from each meter page to its protocol: the keys for its poll period,
 * unit and optional password, plus its quantities, with captions taken from kCaptions by the
 * meter's caption column. MeterProtocolOf and MeterQuantitiesOn read that map. On a TZumo7Doc,
 * MeterQuantitiesOn also swaps in the kZumo7Captions entries. MeterPageTable turns each protocol
 * into page rows and a table over them, kept in a second static map, and throws for any page not
 * in kMeters.
 */
#include "configurator/rules/MeterPages.h"

#include "model/uZumo7.h"
#include "platform/Format.h"

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using P = TProtocolPage;

// The quantity captions by NN (01 .. 36), in three columns: the Меркурий and СЭТ-4ТМ
// meters, IEC 1107, ANSI C1218-21. None: the meters of the column have no such NN.
enum TCaptionColumn { MercurySet, Iec1107, Ansi };

// Indexed [nn - 1][column]. MakeMeter reads entries without a check, so a run in kMeters may only
// cover rows whose entry in that meter's column is set. The current runs keep to this: ANSI's
// 1..25 and 33..36 step over its empty 26..32.
constexpr const char* kCaptions[36][3] = {
    {"P_", "P_", "P_"},
    {"Pa", "Pa", "Pa"},
    {"Pb", "Pb", "Pb"},
    {"Pc", "Pc", "Pc"},
    {"Q_", "Q_", "Q_"},
    {"Qa", "Qa", "Qa"},
    {"Qb", "Qb", "Qb"},
    {"Qc", "Qc", "Qc"},
    {"S_", "S_", "S_"},
    {"Sa", "Sa", "Sa"},
    {"Sb", "Sb", "Sb"},
    {"Sc", "Sc", "Sc"},
    {"Ua", "Ua", "Ua"},
    {"Ub", "Ub", "Ub"},
    {"Uc", "Uc", "Uc"},
    {"Ia", "Ia", "Ia"},
    {"Ib", "Ib", "Ib"},
    {"Ic", "Ic", "Ic"},
    {"Cos_", "Cos_", "Cos_"},
    {"Cos A", "Cos A", "Cos A"},
    {"Cos B", "Cos B", "Cos B"},
    {"Cos C", "Cos C", "Cos C"},
    {"F", "F", "F"},
    {"угол АВ", "угол АВ", "угол АВ"},
    {"угол АС", "угол АС", "угол АС"},
    {"угол ВС", "угол ВС", nullptr},
    {"Ep+", "Энергия 1", nullptr},
    {"Ep-", "Энергия 2", nullptr},
    {"Eq+", "Энергия 3", nullptr},
    {"Eq-", "Энергия 4", nullptr},
    {"Серийный №", "Энергия 5", nullptr},
    {"Дата выпуска", "Энергия 6", nullptr},
    {nullptr, "№ счетчика", "Активная выданная"},
    {nullptr, nullptr, "Реактивная выданная"},
    {nullptr, nullptr, "Активная потребленная"},
    {nullptr, nullptr, "Реактивная потребленная"},
};

// A meter protocol: its page, code, whether it has a password, its caption column and
// its runs of NN (first, last; an empty run has first 0).
struct TMeterRow {
    TProtocolPage Page;
    int Code;
    bool Password;
    TCaptionColumn Captions;
    // Inclusive [first, last] pairs read in order, so quantities come out NN ascending within each
    // run.
    std::array<std::pair<int, int>, 2> Runs;
};

// Each Page may appear only once: Meters() keys a map by it, and emplace drops a second row with
// the same page.
constexpr TMeterRow kMeters[] = {
    {P::KPMercury, 7, true, MercurySet, {{{1, 32}, {0, 0}}}},
    {P::KPCE304, 16, true, Iec1107, {{{1, 33}, {0, 0}}}},
    {P::KPProton, 17, false, MercurySet, {{{0, 0}, {0, 0}}}},
    {P::KPANSI, 21, false, Ansi, {{{1, 25}, {33, 36}}}},
    {P::KPSET, 24, true, MercurySet, {{{1, 32}, {0, 0}}}},
};

// Captions a meter shows on Zumo 7 documents in place of its own, by NN.
struct TZumo7Caption {
    TProtocolPage Page;
    int NN;
    const char* Caption;
};

// Used only by MeterQuantitiesOn. Each NN here must lie in a run of that page, or the key built
// there matches no quantity and nothing changes.
constexpr TZumo7Caption kZumo7Captions[] = {
    {P::KPSET, 13, "Uab"},
    {P::KPSET, 14, "Ubc"},
    {P::KPSET, 15, "Uca"},
};

TMeterProtocol MakeMeter(const TMeterRow& row)
{
    // Two-digit zero-padded code: Code 7 gives "07", so Mercury gets "07006", "07007", "07pass"
    // and quantity keys "0701" to "0732".
    const std::string cc = platform::Format("%.2d", row.Code);
    // A meter without a password leaves PasswordKey empty, which MakeMeterRows reads as "no
    // password row".
    TMeterProtocol meter{row.Page, row.Code, cc + "006", cc + "007", row.Password ? cc + "pass" : "", {}};
    // The inner condition skips a run whose first is 0. Proton has only such runs, so it gets no
    // quantities.
    for (const auto& [first, last] : row.Runs)
        for (int nn = first; first > 0 && nn <= last; ++nn)
            meter.Quantities.push_back({platform::Format("%s%.2d", cc.c_str(), nn), kCaptions[nn - 1][row.Captions]});
    return meter;
}

const std::map<TProtocolPage, TMeterProtocol>& Meters()
{
    // Built once and kept for the program's life, so MeterProtocolOf can hand out pointers into
    // it.
    static const std::map<TProtocolPage, TMeterProtocol> meters = [] {
        std::map<TProtocolPage, TMeterProtocol> made;
        for (const TMeterRow& row : kMeters) made.emplace(row.Page, MakeMeter(row));
        return made;
    }();
    return meters;
}

// paValues lays its check boxes out four to a line.
constexpr TPagePanel kMeterPanels[] = {
    {.Name = "paPeriod", .Kind = TPanelKind::Panel},
    {.Name = "paValues", .Kind = TPanelKind::Panel, .Columns = 4},
};

// A meter page's rows, made from its meter protocol.
std::vector<TPageRow> MakeMeterRows(const TMeterProtocol& meter)
{
    using K = TControlKind;
    // Row order sets control order: period, unit beside it, password if any, then one check box
    // per quantity. Mercury gives 3 + 32 = 35 rows, ANSI 2 + 29 = 31.
    std::vector<TPageRow> rows;
    rows.push_back({.Panel = "paPeriod", .Name = KeptText("ed" + meter.PeriodKey), .Kind = K::SpinEdit,
                    .Key = KeptText(meter.PeriodKey), .Caption = "Период опроса устройства"});
    rows.push_back({.Panel = "paPeriod", .Name = KeptText("cb" + meter.UnitKey), .Kind = K::ComboBox,
                    .Key = KeptText(meter.UnitKey), .Beside = true});
    if (!meter.PasswordKey.empty())
        rows.push_back({.Panel = "paPeriod", .Name = KeptText("ed" + meter.PasswordKey), .Kind = K::TextEdit,
                        .Key = KeptText(meter.PasswordKey), .Caption = "Пароль доступа"});
    for (const TMeterQuantity& q : meter.Quantities)
        rows.push_back({.Panel = "paValues", .Name = KeptText("ch" + q.Key), .Kind = K::CheckBox,
                        .Key = KeptText(q.Key), .Caption = q.Caption});
    return rows;
}

// A meter page's table with the rows it points to.
struct TMeterTable {
    std::vector<TPageRow> Rows;
    TPageTable Table;
};

} // namespace

const TMeterProtocol* MeterProtocolOf(TProtocolPage page)
{
    // Yields a pointer into the static map, or nullptr for a page that is not in kMeters, such as
    // KPModbus.
    const auto it = Meters().find(page);
    return it == Meters().end() ? nullptr : &it->second;
}

std::vector<TMeterQuantity> MeterQuantitiesOn(TProtocolPage page, const TDocument* document)
{
    const TMeterProtocol* meter = MeterProtocolOf(page);
    if (!meter) return {};
    std::vector<TMeterQuantity> quantities = meter->Quantities;
    // dynamic_cast also accepts descendants of TZumo7Doc. A null document casts to null, so it
    // keeps the meter's own captions.
    if (!dynamic_cast<const TZumo7Doc*>(document)) return quantities;
    for (const TZumo7Caption& own : kZumo7Captions) {
        if (own.Page != page) continue;
        // Rebuilds the key the way MakeMeter does: SET's code 24 with NN 13 gives "2413".
        const std::string key = platform::Format("%.2d%.2d", meter->Code, own.NN);
        for (TMeterQuantity& q : quantities)
            if (q.Key == key) q.Caption = own.Caption;
    }
    return quantities;
}

const TPageTable& MeterPageTable(TProtocolPage page)
{
    // std::map entries keep their address as other entries are inserted, so a table built in one
    // pass still refers to its own rows after later pages are added.
    static const std::map<TProtocolPage, TMeterTable> tables = [] {
        std::map<TProtocolPage, TMeterTable> made;
        for (const auto& [p, meter] : Meters()) {
            // The table points into its rows: it is set once they have their place.
            TMeterTable& table = made[p];
            table.Rows = MakeMeterRows(meter);
            table.Table = {ProtocolPageName(p), kMeterPanels, table.Rows};
        }
        return made;
    }();
    const auto it = tables.find(page);
    // Any page outside kMeters throws. Proton does not, and gets a table with only its period and
    // unit rows.
    if (it == tables.end())
        throw std::logic_error(std::string("no meter page \"") + ProtocolPageName(page) + "\"");
    return it->second.Table;
}
