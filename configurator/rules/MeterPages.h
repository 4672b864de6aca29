#pragma once

#include "configurator/binding/PageTable.h"
#include "configurator/rules/PageRules.h"

#include <string>
#include <vector>

class TDocument;

// What the meter pages decide without widgets: the meter protocols (Меркурий, CE304,
// Протон, ANSI C1218-21, СЭТ-4ТМ) as one table, their quantities by document and each
// page's controls. The pages (configurator/pages/FKPMeters) are made from it.

// A measured quantity a meter page offers: its key (protocol code and NN) and the
// caption of its check box ("ch" + key).
struct TMeterQuantity {
    std::string Key;
    const char* Caption;
};

// A meter protocol as its page shows it: the poll period value and unit keys
// ("<cc>006", "<cc>007"), the password key ("<cc>pass", empty without one) and the
// quantities, NN ascending.
struct TMeterProtocol {
    TProtocolPage Page;
    int Code; // the protocol code the keys start with
    std::string PeriodKey;
    std::string UnitKey;
    std::string PasswordKey;
    std::vector<TMeterQuantity> Quantities;
};

// The meter protocol of a page; none for a page that is no meter's. Every meter page
// is made from it.
const TMeterProtocol* MeterProtocolOf(TProtocolPage page);

// The quantities a meter page shows on a document: the meter's own, but on Zumo 7
// documents (TZumo7Doc and its descendants) СЭТ-4ТМ's NN 13 to 15 read "Uab", "Ubc",
// "Uca" in place of "Ua", "Ub", "Uc". None for a page that is no meter's.
std::vector<TMeterQuantity> MeterQuantitiesOn(TProtocolPage page, const TDocument* document);

// A meter page's controls, made from its meter protocol: in the panel "paPeriod" the
// period "ed<cc>006" ("Период опроса устройства") with its unit combo "cb<cc>007"
// beside it and the password "ed<cc>pass" ("Пароль доступа", where there is one); in
// the panel "paValues" one check box "ch<key>" per quantity, four to a line. Raises
// std::logic_error for a page that is no meter's.
const TPageTable& MeterPageTable(TProtocolPage page);
