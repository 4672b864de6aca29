/*
 * Checks that each protocol page of the configurator is built for its device's protocol index and
 * role, sits in the device page's protocol area, and carries the controls, captions, items and
 * field keys listed in per-page audit tables. The table builders at the top describe the pages.
 * AuditEach puts one case on each device slot, rebuilds the tree once, then selects each device
 * and audits its page. The later tests drive single pages through their widgets (choosing items,
 * typing, pasting, ticking) and then check the stored fields and area bytes, the visibility rules
 * that follow a device type, and that the device page refits its height. Most tests end by
 * checking that the scripted dialogs recorded no message box.
 */
#include "configurator/binding/PageTable.h"
#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FDevice.h"
#include "configurator/pages/FKPIEC.h"
#include "configurator/pages/FKPKOMPAS.h"
#include "configurator/pages/FKPMKT1.h"
#include "configurator/pages/FKPMKT3.h"
#include "configurator/pages/FKPMeters.h"
#include "configurator/pages/FKPModbus.h"
#include "configurator/pages/FKPOrion.h"
#include "configurator/pages/FKPSirius_2V.h"
#include "configurator/pages/FKPTK113Shield.h"
#include "configurator/pages/FKPTM512.h"
#include "configurator/pages/FKPUTM7.h"
#include "configurator/pages/FPUIEC.h"
#include "configurator/pages/FPUTM120.h"
#include "configurator/pages/FamilyDevicePage.h"
#include "configurator/tree/ModelFactory.h"
#include "configurator/widgets/ParamControls.h"
#include "model/Mirvak_const.h"
#include "model/uZumo7.h"
#include "platform/CodePages.h"
#include "platform/Format.h"
#include "platform/qt/WinUtils.h"
#include "tests/support/DialogScript.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PageAudit.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"
#include "tests/support/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using testsupport::AreaBytes;
using testsupport::Choose;
using testsupport::FieldOf;
using testsupport::TAuditControl;
using testsupport::UseSlot;
using Items = std::vector<std::pair<const char*, int>>;

// ---------------------------------------------------------------------------------
// The pages as their description gives them

const Items kPeriodUnits = {{"мс", 0}, {"сек", 1}, {"мин", 2}, {"час", 3}};
// Each Items entry pairs an item's text with the value its field stores. The tests bear this out
// for "мин" storing 2 and "ОВЕН МУ110-16" storing 10.
const Items kOneOrTwoBytes = {{"1 байт", 1}, {"2 байта", 2}};
const Items kObjectAddress = {{"1 байт", 1}, {"2 байта", 2}, {"3 байта", 3}};
// kTsTit is the two-item kind choice reused by every cycle-word radio group from WithWords and by
// each message kind in UTM7Controls.
const Items kTsTit = {{"TC", 0}, {"ТИТ", 1}};
// kZeroToThree serves both the station count cb0512 and the direction cbDirect on the КОМПАС page.
// A stored count or direction outside 0..3 leaves those combos with no item selected, as the route
// tests show.
const Items kZeroToThree = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};

// Audit table of the frPUIEC page. EveryPageAsDescribed uses it, and so does
// IecPagesByDocumentAndDevice for each document model; rg013 is listed without a caption, and the
// two trailing spin edits carry the unit suffixes "мс" and "мин.".
std::vector<TAuditControl> PUIECControls()
{
    // Item values are not positions. The third cb065 item stores 30, so a field holding 30 shows
    // "время 7 байт", the default that DefaultsShown expects.
    return {
        {"rg013", "TRadioGroup", "013", nullptr, {{"Binary Hex", 0}, {"ASCII Hex", 1}}},
        {"cb065", "QComboBox", "065", "ASDU ТС",
         {{"без времени", 1}, {"время 3 байта", 2}, {"время 7 байт", 30}, {"битовое поле без времени", 201}}},
        {"cb066", "QComboBox", "066", "ASDU ТИТ",
         {{"16 бит без времени", 11}, {"16 бит, время 3 байта", 12}, {"16 бит, время 7 байт", 35},
          {"float без времени", 13}, {"float, время 3 байта", 14}, {"float, время 7 байт", 36}}},
        {"cb067", "QComboBox", "067", "ASDU ТИИ", {{"без времени", 15}, {"время 3 байта", 16}, {"время 7 байт", 37}}},
        {"cbTSDP_asdu", "QComboBox", "iec_dp_ts_asdu", "ASDU ДПТС",
         {{"без времени", 3}, {"Время 3 байта", 4}, {"Время 7 байт", 31}}},
        {"cb061", "QComboBox", "061", "Причина передачи", kOneOrTwoBytes},
        {"cb062", "QComboBox", "062", "Канальный адрес", {{"0 байт", 0}, {"1 байт", 1}, {"2 байта", 2}}},
        {"cb063", "QComboBox", "063", "Общий адрес ASDU", kOneOrTwoBytes},
        {"cb064", "QComboBox", "064", "Адрес объекта информации", kObjectAddress},
        {"ch019", "QCheckBox", "019", "Останавливать работу при пропадании связи с КП"},
        {"ed055", "TSpinEdit", "055", "Задержка начала передачи", {}, "мс"},
        {"ch020", "QCheckBox", "020", "Признак достоверности IV"},
        {"ch021", "QCheckBox", "021", "Признак достоверности NT"},
        {"ch074", "QCheckBox", "074", "Полный опрос со временем"},
        {"ch075", "QCheckBox", "075", "Двухступенчатая команда ТУ"},
        {"ch078", "QCheckBox", "078", "Непрерывная выдача данных на запрос класса 2"},
        {"ch079", "QCheckBox", "079", "Игнорировать данные в состоянии IV "},
        {"seMaxFrameSize", "TSpinEdit", "101", "Макс. размер кадра", {}, "байт"},
        {"seSyncTime", "TSpinEdit", "056_2", "Период синхронизации времени", {}, "мин."},
    };
}

// Audit table of frKPIEC: the page's own address-width, frame-size and link controls, followed by
// the shared IEC timeout and point audits from testsupport.
std::vector<TAuditControl> KPIECControls()
{
    std::vector<TAuditControl> controls = {
        {"cb061", "QComboBox", "061", "Причина передачи", kOneOrTwoBytes},
        {"cb062", "QComboBox", "062", "Канальный адрес", {{"0 байта", 0}, {"1 байт", 1}, {"2 байта", 2}}},
        {"cb063", "QComboBox", "063", "Общий адрес ASDU", kOneOrTwoBytes},
        {"cb064", "QComboBox", "064", "Адрес объекта информации", kObjectAddress},
        {"ch0106", "QCheckBox", "0106", "Игнорировать данные в состоянии IV "},
        {"seMaxFrameSize", "TSpinEdit", "101", "Макс. размер кадра", {}, "байт"},
        {"cbBroadCastSetTime", "QCheckBox", "051", "Поддержка широковещательных команд"},
        {"cbChannCheckBS", "QCheckBox", "052", "Разовая проверка перед началом передачи"},
        {"cbBalanceMode", "QCheckBox", "053", "Балансный режим"},
    };
    // The braced list holds copies of both returned vectors. Each is appended after the page's own
    // entries, so the table lists own controls, then timeouts, then points.
    for (const auto& part : {testsupport::IecTimeoutAudit(), testsupport::IecPointAudit()})
        controls.insert(controls.end(), part.begin(), part.end());
    return controls;
}

// Audit table of frKPModbus. ed0108 is bound to key "0206", and cb0207 holds the period's unit
// with no caption of its own.
std::vector<TAuditControl> ModbusControls()
{
    return {
        {"cb0201", "QComboBox", "0201", "Тип устройства",
         {{"ModBus", 0}, {"ЗНП 3020", 1}, {"Сириус/Орион-2", 2}, {"Сириус В 3.хх", 3}, {"Сириус С 3.хх", 4},
          {"Сириус Л 3.хх", 5}, {"Сириус Т3 3.хх", 6}, {"SX2", 7}, {"PX3", 8}, {"ЭНИП", 9}, {"ОВЕН МУ110-16", 10}}},
        {"ed0203", "TSpinEdit", "0203", "Удержание ТУ не менее", {}, "мс"},
        {"ed0108", "TSpinEdit", "0206", "Период опроса устройства"},
        {"cb0207", "QComboBox", "0207", nullptr, kPeriodUnits},
        {"cb0208", "QComboBox", "0208", "Алгоритм ТУ", {{"С удержанием", 0}, {"Через 2 выхода", 1}}},
        {"cb0209", "QComboBox", "0209", "Функция запроса ТС", {{"01 hex", 1}, {"02 hex", 2}, {"03 hex", 3}, {"04 hex", 4}}},
        {"cb0210", "QComboBox", "0210", "Функция запроса ТИТ", {{"03 hex", 3}, {"04 hex", 4}}},
    };
}

// frKPTM800B has hold time, poll period and the period's unit; the combo is named cb04007 but
// bound to key "4007".
std::vector<TAuditControl> TM800BControls()
{
    return {
        {"ed4001", "TSpinEdit", "4001", "Удержание ТУ не менее", {}, "мс"},
        {"ed4006", "TSpinEdit", "4006", "Период опроса устройства"},
        {"cb04007", "QComboBox", "4007", nullptr, kPeriodUnits},
    };
}

// With the route hidden ("КП TM1.1"): the route controls but cb0512 bound to nothing.
std::vector<TAuditControl> KompasControls()
{
    // The route controls edPUNU1..3, cbDirect and edAddrKP carry no key here. The route test shows
    // their field moving with the station count: the direction sits on "0513" plus the count, and
    // the address one key after it.
    return {
        {"cb5001", "QComboBox", "5001", " Тип устройства", {{"КП TM1.1", 0}, {"ПУ TM1.1", 1}, {"ТМ120", 2}}},
        {"ch5002", "QCheckBox", "5002", "Установка времени"},
        {"ch5003", "QCheckBox", "5003", "События по ТС формировать из архива УКПМ"},
        {"ed5004", "TSpinEdit", "5004", "Пауза между посылками ТУ", {}, "мс"},
        {"ed0506", "TSpinEdit", "0506", "Период ОТ", {}, "с"},
        {"ed0507", "TSpinEdit", "0507", "Период ЗМТС", {}, "с"},
        {"ed0508", "TSpinEdit", "0508", "Период ЗГТИТ", {}, "с"},
        {"ed0509", "TSpinEdit", "0509", "Период ЗГТИИ", {}, "с"},
        {"gbLinkDown", "QGroupBox", nullptr, "Обработка события пропадания связи"},
        {"cbLinkDownEvent", "QComboBox", "TrigEvenLinkDown_Cmd", "Выполнить", {{"Нет", 0}, {"Вн. ТУ1", 1}}},
        {"edCmdTimeout", "TSpinEdit", "TrigEvenLinkDown_Timeout", "Таймаут (c.)"},
        {"seCmdRepeatCount", "TSpinEdit", "TrigEvenLinkDown_RepeatCount", "Кво повторов"},
        {"gbRoute", "QGroupBox", nullptr, "Промежуточные ПУ НУ"},
        {"cb0512", "QComboBox", "0512", "Количество", kZeroToThree},
        {"edPUNU1", "TSpinEdit", nullptr, "Адрес промежуточного ПУ НУ 1"},
        {"edPUNU2", "TSpinEdit", nullptr, "Адрес промежуточного ПУ НУ 2"},
        {"edPUNU3", "TSpinEdit", nullptr, "Адрес промежуточного ПУ НУ 3"},
        {"cbDirect", "QComboBox", nullptr, "Направление конечного ПУ НУ", kZeroToThree},
        {"edAddrKP", "TSpinEdit", nullptr, "Адрес устройства КП"},
    };
}

// A meter page: the period, its units, the password where there is one and one check
// box per quantity, keys from firstKey on.
std::vector<TAuditControl> MeterControls(const char* cc, bool password, int firstKey,
                                         const std::vector<const char*>& captions)
{
    // Each text lives in its own heap string, so its c_str pointer stays valid when the vector
    // grows and moves its elements. The vector is static, so the pointers outlive every table
    // built from them; it only ever grows across calls.
    static std::vector<std::unique_ptr<std::string>> texts; // the names and keys the entries point to
    // keep copies a text into that store and returns the pointer an audit entry holds.
    const auto keep = [](std::string text) { return texts.emplace_back(std::make_unique<std::string>(text))->c_str(); };
    // Names and keys are built from the prefix: cc "07" gives "ed07006" bound to "07006" and
    // "cb07007" bound to "07007".
    std::vector<TAuditControl> controls = {
        {keep(std::string("ed") + cc + "006"), "TSpinEdit", keep(std::string(cc) + "006"), "Период опроса устройства"},
        {keep(std::string("cb") + cc + "007"), "QComboBox", keep(std::string(cc) + "007"), nullptr, kPeriodUnits},
    };
    // Only pages called with password true (prefixes "07", "16" and "24" here) get the line edit
    // "ed<cc>pass" bound to "<cc>pass".
    if (password)
        controls.push_back({keep(std::string("ed") + cc + "pass"), "QLineEdit", keep(std::string(cc) + "pass"),
                            "Пароль доступа"});
    for (size_t i = 0; i < captions.size(); ++i) {
        // "%.4d" pads to four digits. firstKey 701 with i 15 gives "0716", the "Ia" box that the
        // password test ticks; firstKey 0 with an empty caption list adds no boxes at all.
        const std::string key = platform::Format("%.4d", firstKey + static_cast<int>(i));
        // The caption list alone decides how many boxes there are and how they are numbered: box i
        // is "ch" plus key firstKey + i, with caption i.
        controls.push_back({keep("ch" + key), "QCheckBox", keep(key), captions[i]});
    }
    return controls;
}

// Thirty-two captions, so the Mercury page gets keys 0701 to 0732 and the СЭТ page 2401 to 2432.
// Indexes 12 to 14 are the phase voltages that SETVoltageCaptionsByDocument replaces on a Zumo 7
// document, and AnsiControls takes the first 25.
const std::vector<const char*> kMercuryCaptions = {
    "P_", "Pa", "Pb", "Pc", "Q_", "Qa", "Qb", "Qc", "S_", "Sa", "Sb", "Sc", "Ua", "Ub", "Uc", "Ia", "Ib",
    "Ic", "Cos_", "Cos A", "Cos B", "Cos C", "F", "угол АВ", "угол АС", "угол ВС", "Ep+", "Ep-", "Eq+", "Eq-",
    "Серийный №", "Дата выпуска"};
// Thirty-three captions, keys 1601 to 1633 on the CE304 page. The first 26, up to "угол ВС", match
// kMercuryCaptions; six numbered energies and the meter number follow.
const std::vector<const char*> kIec1107Captions = {
    "P_", "Pa", "Pb", "Pc", "Q_", "Qa", "Qb", "Qc", "S_", "Sa", "Sb", "Sc", "Ua", "Ub", "Uc", "Ia", "Ib",
    "Ic", "Cos_", "Cos A", "Cos B", "Cos C", "F", "угол АВ", "угол АС", "угол ВС", "Энергия 1", "Энергия 2",
    "Энергия 3", "Энергия 4", "Энергия 5", "Энергия 6", "№ счетчика"};

// The controls, then a "TC"/"ТИТ" radio group "rg" + key per cycle word 1 .. words,
// titled " 1" .. " 9", "10" ...
std::vector<TAuditControl> WithWords(std::vector<TAuditControl> controls, int words, std::string (*keyOf)(int n))
{
    // Words run from 1 to words inclusive, so MKT2 gets 30 groups and MKT1 gets 10.
    for (int n = 1; n <= words; ++n) {
        // keyOf maps the word number to its key; the radio group is named "rg" + key and is bound
        // to key.
        const std::string key = keyOf(n);
        // KeptText keeps the built strings alive behind the pointers. The caption pads one-digit
        // numbers with a space, so 9 gives " 9" and 10 gives "10".
        controls.push_back({KeptText("rg" + key), "TRadioGroup", KeptText(key),
                            KeptText((n < 10 ? " " : "") + std::to_string(n)), kTsTit});
    }
    return controls;
}

// Audit table of frKPMKT2: the word count combo and the channel mask group, then 30 word kinds.
std::vector<TAuditControl> MKT2Controls()
{
    // Words 1 to 16 take keys "009_mkt2_01".."009_mkt2_16" and words 17 to 30 take
    // "010_mkt2_17".."010_mkt2_30". The number keeps counting across the change of prefix.
    return WithWords(
        {
            {"cb011_mkt2_01", "QComboBox", "011_mkt2_01", "Количество слов в цикле", {{"11", 11}, {"21", 21}, {"31", 31}}},
            {"gbMask", "QGroupBox", nullptr, "Маска каналов"},
        },
        30, [](int n) { return platform::Format(n <= 16 ? "009_mkt2_%.2d" : "010_mkt2_%.2d", n); });
}

// frKPMKT3 takes its word count in a plain spin edit rather than a combo, between its check boxes.
std::vector<TAuditControl> MKT3Controls()
{
    return {
        {"ch1202", "QCheckBox", "1202", "Обратная связь"},
        {"ch1204", "QCheckBox", "1204", "Передача младшего бита в группе ТС"},
        {"ed011_mkt3_01", "TSpinEdit", "011_mkt3_01", "Количество слов в цикле"},
        {"ch1205", "QCheckBox", "1205", "Инверсия ТС"},
    };
}

// Audit table of frPUTM120, used for both roles. The three service address spin edits have no key;
// TM120ServiceAddressInBothRoles shows them splitting the one "AdrServiceCmdTM120" field between
// them. seAFBServTU is listed with neither key nor caption.
std::vector<TAuditControl> TM120Controls()
{
    return {
        {"cbServiceCmd", "QComboBox", "BindTUTM120_CmdTU", "Сервисная команда", {{"Нет", 0}, {"Сервис. ТУ1", 1}}},
        {"seAFBServTU", "TSpinEdit", nullptr},
        {"chReqInvalidTIT", "QCheckBox", "ReqInvalidTIT", "Отвечать на запрос ТИТ(при недостоверности)"},
        {"gbServiceAddress", "QGroupBox", nullptr, "Назначение серв. ТУ1 - ТУ Компас"},
        {"seServiceBlock", "TSpinEdit", nullptr, "N блока ТУ1"},
        {"seServiceGroup", "TSpinEdit", nullptr, "N группы"},
        {"seServiceObject", "TSpinEdit", nullptr, "N объекта"},
    };
}

// The ТМ 512 family's group with its four check boxes, captioned as on the ТМ 512 page
// but where a page gives them other captions.
std::vector<TAuditControl> TM512Controls(const char* ch1802 = "Контрольное число ТИТ",
                                         const char* ch1803 = "16-бит ТИТ")
{
    // Shared by the ТМ 512, ТМ 500, МК 51 and МК 55 cases. Only the ch1802 and ch1803 captions
    // vary: the ТМ 500 КП page passes one override and its ПУ page passes both.
    return {
        {"gbTM512", "QGroupBox", nullptr},
        {"ch1802", "QCheckBox", "1802", ch1802},
        {"ch1803", "QCheckBox", "1803", ch1803},
        {"ch1804", "QCheckBox", "1804", "Обратный порядок ТС в байте"},
        {"ch1805", "QCheckBox", "1805", "Инверсия ТС"},
    };
}

// frKPRPT80 has a single spin edit, its output interval in seconds.
std::vector<TAuditControl> KPRPT80Controls()
{
    return {{"ed1910", "TSpinEdit", "1910", "Интервал выдачи данных", {}, "с"}};
}

// frPURPT80 has a single check box.
std::vector<TAuditControl> PURPT80Controls()
{
    return {{"ch1902", "QCheckBox", "1902", "Фильтровать недостоверные данные"}};
}

// ANSI C1218-21: the quantities 01 to 25, then the energies 33 to 36.
std::vector<TAuditControl> AnsiControls()
{
    // The first 25 Mercury captions, "P_" to "угол АС", take keys 2101 to 2125.
    std::vector<TAuditControl> controls = MeterControls(
        "21", false, 2101, std::vector<const char*>(kMercuryCaptions.begin(), kMercuryCaptions.begin() + 25));
    // A second table gives the four energies keys 2133 to 2136. Keys 2126 to 2132 do not appear on
    // the page.
    const std::vector<TAuditControl> energies = MeterControls(
        "21", false, 2133,
        {"Активная выданная", "Реактивная выданная", "Активная потребленная", "Реактивная потребленная"});
    // The second table also starts with ed21006 and cb21007, which the first already holds. With
    // password false, exactly two entries precede the boxes.
    controls.insert(controls.end(), energies.begin() + 2, energies.end()); // past the period and its unit
    return controls;
}

// Audit table of frKPUTM7: the sign-change box, then an address spin edit and a kind radio group
// for each of seven messages.
std::vector<TAuditControl> UTM7Controls()
{
    std::vector<TAuditControl> controls = {
        {"ch2302", "QCheckBox", "2302", "Изменение знака ТИ при приёме и выдачи в канале связи"},
    };
    // Message n takes its key prefix from words[n-1]: messages 1 and 2 share "009", 3 and 4 share
    // "010", 5 and 6 share "011", and 7 alone has "012".
    const char* words[] = {"009", "009", "010", "010", "011", "011", "012"};
    for (int n = 1; n <= 7; ++n) {
        // For example, n 5 gives stem "011_utm7_05", so "ed011_utm7_05_a" binds "011_utm7_05_a"
        // and "rg011_utm7_05_t" binds "011_utm7_05_t".
        const std::string stem = platform::Format("%s_utm7_%.2d", words[n - 1], n);
        controls.push_back({KeptText("ed" + stem + "_a"), "TSpinEdit", KeptText(stem + "_a"),
                            KeptText(platform::Format("Информационное сообщение %d:    Адрес/Группа", n))});
        // The kind group is audited with an empty caption rather than none.
        controls.push_back({KeptText("rg" + stem + "_t"), "TRadioGroup", KeptText(stem + "_t"), "", kTsTit});
    }
    return controls;
}

// frKPMKT1: count 6 or 11 and the words group, then ten word kinds keyed "26_01" to "26_10".
std::vector<TAuditControl> MKT1Controls()
{
    return WithWords(
        {
            {"cb2601", "QComboBox", "2601", "Количество слов в цикле", {{"6", 6}, {"11", 11}}},
            {"gbWords", "QGroupBox", nullptr, "Определение информационных слов"},
        },
        10, [](int n) { return platform::Format("26_%.2d", n); });
}

// A relay protection page: the device type with its items, the period, the current,
// voltage and frequency flags, then the page's own controls.
std::vector<TAuditControl> RelayProtectionControls(const Items& types, const std::vector<TAuditControl>& own)
{
    // Common head of both relay protection pages: type, period and unit, then the current, voltage
    // and frequency flags keyed "Param" + name. cbPeriodM is audited as a TSpinEdit despite its
    // prefix.
    std::vector<TAuditControl> controls = {
        {"cbDevType", "QComboBox", "DevType", "Тип устройства", types},
        {"cbPeriodM", "TSpinEdit", "PeriodM", "Период опроса устройства"},
        {"cbPeriodUM", "QComboBox", "PeriodUM", nullptr, kPeriodUnits},
        {"chIa", "QCheckBox", "ParamIa", "Ia"},
        {"chIb", "QCheckBox", "ParamIb", "Ib"},
        {"chIc", "QCheckBox", "ParamIc", "Ic"},
        {"chUab", "QCheckBox", "ParamUab", "Uab"},
        {"chUbc", "QCheckBox", "ParamUbc", "Ubc"},
        {"chUca", "QCheckBox", "ParamUca", "Uca"},
        {"chFreq", "QCheckBox", "ParamFreq", "Freq"},
    };
    // The page's own controls follow the common head in the order given.
    controls.insert(controls.end(), own.begin(), own.end());
    return controls;
}

// With the default type "2Л".
std::vector<TAuditControl> OrionControls()
{
    // Orion's own part: the ТИТ and ТС groups with their flags and the two ВАК line edits. These
    // are the captions of type "2Л"; the Orion test shows four of them change with the type.
    return RelayProtectionControls({{"2Л", 0}, {"2В", 1}, {"2С", 2}}, {
        {"gbTIT", "QGroupBox", nullptr, "ТИТ"},
        {"chP", "QCheckBox", "ParamP", "P"},
        {"chQ", "QCheckBox", "ParamQ", "Q"},
        {"chS", "QCheckBox", "ParamS", "S"},
        {"chCosf", "QCheckBox", "ParamCosf", "CosF"},
        {"gbTS", "QGroupBox", nullptr, "ТС"},
        {"cbTS_RPO", "QCheckBox", "ParamTS_RPO", "РПО"},
        {"cbTS_RPV", "QCheckBox", "ParamTS_RPV", "РПВ"},
        {"cbTS_SIGN_Disable", "QCheckBox", "ParamTS_SIGN_Disable", "Откл"},
        {"cbTS_SIGN_Enable", "QCheckBox", "ParamTS_SIGN_Enable", "Вкл"},
        {"cbTS_SIG_1MTZ", "QCheckBox", "ParamTS_SIG_1MTZ", "Светодиод15"},
        {"cbTS_SIG_2MTZ", "QCheckBox", "ParamTS_SIG_2MTZ", "Светодиод16"},
        {"cbTS_OZZ_Disable", "QCheckBox", "ParamTS_OZZ_Disable", "Светодиод3"},
        {"cbTS_OZZ_SIGN", "QCheckBox", "ParamTS_OZZ_SIGN", "Светодиод14"},
        {"edVak_TU1_on", "QLineEdit", "VAK_StateTU1_On", "ВАК флаг ТУ1  \"вкл.\""},
        {"edVak_TU1_off", "QLineEdit", "VAK_StateTU1_Off", "ВАК флаг ТУ1  \"откл.\""},
    });
}

// With the default type "2-Л-5A".
std::vector<TAuditControl> SiriusControls()
{
    // Sirius's own part. Under the default type, three captions are the raw "Control.LEd..."
    // texts, which SiriusTypeRuleUnticksHidesAndCaptions shows other types replacing.
    return RelayProtectionControls(
        {{"2-Л-5A", 0}, {"2-В-5A", 1}, {"2-С-5A", 2}, {"2-Л-БПТ", 3}, {"2-В-БПТ", 4}, {"2-С-БПТ", 5}}, {
        {"cbTS_LedGuard", "QCheckBox", "ParamTS_LedGuard", "Control.LEd1_15"},
        {"cbTS_RPV", "QCheckBox", "ParamTS_RPV", "РПВ"},
        {"cbTS_RPO", "QCheckBox", "ParamTS_RPO", "РПО"},
        {"cbTS_SIG_1MTZ", "QCheckBox", "ParamTS_SIG_1MTZ", "Control.LEd2_8"},
        {"cbTS_SIG_2MTZ", "QCheckBox", "ParamTS_SIG_2MTZ", "Control.LEd2_9"},
        {"cbTS_OZZ", "QCheckBox", "ParamTS_OZZ", "ОЗЗ на откл."},
        {"chTS_SwitchState", "QCheckBox", "ParamTS_SwitchState", "Состояние переключателя"},
    });
}

// ---------------------------------------------------------------------------------
// Fixture

// Types text key by key; letters beyond Latin-1 as keys of unknown code with their text.
void Type(QWidget* widget, const QString& text)
{
    // One Click event per character, so validators and length limits see each key on its own.
    // QString(c) carries the character as the event text.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A protocol page by the protocol index and role of its device, with its object name
// and its audit table.
struct PageCase {
    // Protocol index as given to UseSlot.
    int index;
    // Role as given to UseSlot; 0 or 1 in every case here.
    int role;
    // Expected objectName of the hosted page. Several cases share one; both roles of index 12
    // expect "frPUTM120".
    const char* page;
    // Audit table; it is empty for a page that has nothing to list.
    std::vector<TAuditControl> controls;
};

// The real tree with every page the program registers, in a window.
class ProtocolPagesTest : public testsupport::PagesWindow {
protected:
    // Records the message boxes raised during a test. Tests check that Records() is empty to show
    // nothing was reported, and PushAnswer queues the reply to a box that is expected.
    testsupport::DialogScript dialogs;

    // Case i on slot i: each device page hosts its page, which passes the audit.
    void AuditEach(std::span<const PageCase> cases)
    {
        // Every slot is set before a single RefreshTree, so the tree is built once with all
        // devices; slot i takes case i.
        for (size_t i = 0; i < cases.size(); ++i) UseSlot(Document(), static_cast<int>(i), cases[i].index, 0, cases[i].role);
        doc->RefreshTree();
        for (size_t i = 0; i < cases.size(); ++i) {
            const PageCase& c = cases[i];
            // Tags each failure with the page name.
            SCOPED_TRACE(c.page);
            // An ASSERT failure here returns from AuditEach, so a missing device or page stops the
            // remaining cases.
            TfrDevice* device = SelectDevice(static_cast<int>(i));
            ASSERT_NE(device, nullptr);
            TParamFrame* page = device->ProtocolFrame();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->objectName(), c.page);
            // The page must be a child of the device page's protocol area, not merely exist.
            EXPECT_EQ(page->parentWidget(), device->paProtocol);
            // AuditPage compares the page's controls against the table, using device i's fields.
            EXPECT_TRUE(testsupport::AuditPage(*page, Device(static_cast<int>(i)), c.controls));
        }
    }
};

// ---------------------------------------------------------------------------------
// Tests

TEST_F(ProtocolPagesTest, EveryPageAsDescribed)
{
    // Index 12 appears in both roles with the same page. Proton (14) gets only period and unit,
    // since MeterControls receives no captions.
    const PageCase cases[] = {
        {1, 1, "frPUIEC", PUIECControls()},
        {1, 0, "frKPIEC", KPIECControls()},
        {2, 0, "frKPModbus", ModbusControls()},
        {4, 0, "frKPTM800B", TM800BControls()},
        {5, 0, "frKPKOMPAS", KompasControls()},
        {7, 0, "frKPMercury", MeterControls("07", true, 701, kMercuryCaptions)},
        {10, 0, "frKPMKT2", MKT2Controls()},
        {11, 0, "frKPMKT3", MKT3Controls()},
        {12, 0, "frPUTM120", TM120Controls()},
        {12, 1, "frPUTM120", TM120Controls()},
        {13, 0, "frKPCE304", MeterControls("16", true, 1601, kIec1107Captions)},
        {14, 0, "frKPProton", MeterControls("17", false, 0, {})},
    };
    AuditEach(cases);
}

// The pages of indexes 15 to 27; УТС-8 (20) has none.
TEST_F(ProtocolPagesTest, EveryLaterPageAsDescribed)
{
    // Index 23 in role 1 also expects "frKPMK51". ТК113 Щит has an empty table.
    const PageCase cases[] = {
        {15, 0, "frKPTM512", TM512Controls()},
        {15, 1, "frPUTM512", TM512Controls()},
        {16, 0, "frKPRPT80", KPRPT80Controls()},
        {16, 1, "frPURPT80", PURPT80Controls()},
        {17, 0, "frKPANSI", AnsiControls()},
        {18, 0, "frKPUTM7", UTM7Controls()},
        {19, 0, "frKPSET", MeterControls("24", true, 2401, kMercuryCaptions)},
        {21, 0, "frKPMKT1", MKT1Controls()},
        {22, 0, "frKPTM500", TM512Controls("Только доп. ТИТ")},
        {22, 1, "frPUTM500", TM512Controls("Только доп. ТИТ", "Экстра флаги в потоке")},
        {23, 0, "frKPMK51", TM512Controls()},
        {23, 1, "frKPMK51", TM512Controls()},
        {24, 0, "frKPMK55", TM512Controls()},
        {25, 0, "frKPTK113Shield", {}},
        {26, 0, "frKPOrion", OrionControls()},
        {27, 0, "frKPSirius_2V", SiriusControls()},
    };
    AuditEach(cases);

    // УТС-8 has no page.
    UseSlot(Document(), 0, 20, 0, 0);
    // Slot 0 is reused for index 20 after the audit, and the tree is rebuilt.
    doc->RefreshTree();
    TfrDevice* device = SelectDevice(0);
    ASSERT_NE(device, nullptr);
    // The device page exists but hosts no protocol page.
    EXPECT_EQ(device->ProtocolFrame(), nullptr);
}

TEST_F(ProtocolPagesTest, DefaultsShown)
{
    UseSlot(Document(), 0, 1, 0, 1); // ПУ МЭК
    UseSlot(Document(), 1, 2, 0, 0); // КП ModBus
    UseSlot(Document(), 2, 7, 0, 0); // КП Меркурий
    UseSlot(Document(), 3, 10, 0, 0); // КП МКТ-2
    doc->RefreshTree();
    auto* iec = ProtocolPage<TfrPUIEC>(0);
    ASSERT_NE(iec, nullptr);
    // cb065 shows "время 7 байт", stored as 30 in PUIECControls, and cb066 shows "float, время 7
    // байт", stored as 36.
    EXPECT_EQ(iec->cb065->currentText(), "время 7 байт");
    EXPECT_EQ(iec->cb066->currentText(), "float, время 7 байт");
    EXPECT_EQ(iec->cb062->currentText(), "1 байт");
    // rg013 is in the audit table but hidden on this document, while ch079 is shown.
    // IecPagesByDocumentAndDevice ties ch079 to the document model.
    EXPECT_FALSE(iec->rg013->isVisible());
    EXPECT_TRUE(iec->ch079->isVisible());
    auto* modbus = ProtocolPage<TfrKPModbus>(1);
    ASSERT_NE(modbus, nullptr);
    EXPECT_EQ(modbus->cb0201->currentText(), "ModBus");
    EXPECT_EQ(modbus->cb0209->currentText(), "02 hex");
    EXPECT_EQ(modbus->cb0210->currentText(), "04 hex");
    // Control<T> fetches a control by object name. The hold time defaults to 2000 мс.
    EXPECT_EQ(modbus->Control<TSpinEdit>("ed0203")->value(), 2000);
    auto* mercury = ProtocolPage<TfrKPMercury>(2);
    ASSERT_NE(mercury, nullptr);
    EXPECT_EQ(mercury->PeriodUnit()->currentText(), "мс");
    // Equal y means the unit combo is laid out on the period's row.
    EXPECT_EQ(mercury->PeriodUnit()->y(), mercury->Period()->y()) << "the unit sits beside the period";
    TfrDevice* mkt2 = SelectDevice(3);
    ASSERT_NE(mkt2, nullptr);
    // The MKT2 word count defaults to 31.
    EXPECT_EQ(mkt2->ProtocolFrame()->findChild<QComboBox*>("cb011_mkt2_01")->currentText(), "31");
}

TEST_F(ProtocolPagesTest, ModbusTUAlgorithmTakesThePlaceOfTheRequestFunctions)
{
    UseSlot(Document(), 0, 2, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrKPModbus>(0);
    ASSERT_NE(page, nullptr);
    QLabel* lb0208 = page->findChild<QLabel*>("lb0208");
    QLabel* lb0209 = page->findChild<QLabel*>("lb0209");
    QLabel* lb0210 = page->findChild<QLabel*>("lb0210");
    // expectShown(true) means the two request-function combos and their labels are visible and the
    // algorithm pair is hidden; false means the reverse.
    const auto expectShown = [&](bool functions) {
        for (QWidget* w : std::initializer_list<QWidget*>{page->cb0209, lb0209, page->cb0210, lb0210})
            EXPECT_EQ(w->isVisible(), functions) << w->objectName().toStdString();
        EXPECT_EQ(page->cb0208->isVisible(), !functions);
        EXPECT_EQ(lb0208->isVisible(), !functions);
    };
    expectShown(true);
    // Records the function combo's y in page coordinates, so the algorithm combo can be checked to
    // take the same row.
    const int functionsAt = page->cb0209->mapTo(page, QPoint()).y();

    Choose(page->cb0201, "ОВЕН МУ110-16");
    // The stored value 10 is checked at once, before Idle; the visibility checks wait until after
    // Idle and Process.
    EXPECT_EQ(FieldOf(Device(0), "0201")->GetValue().ToInt32(), 10);
    Idle();
    Process();
    expectShown(false);
    // The algorithm combo takes the row the functions left.
    EXPECT_EQ(page->cb0208->mapTo(page, QPoint()).y(), functionsAt);
    EXPECT_EQ(lb0208->x(), lb0209->x()) << "the captions share their column";

    // ЭНИП (9) brings the request functions back.
    Choose(page->cb0201, "ЭНИП");
    Idle();
    expectShown(true);
}

TEST_F(ProtocolPagesTest, KompasRouteBindsResetsAndRefitsTheDevicePage)
{
    UseSlot(Document(), 0, 5, 0, 0);
    doc->RefreshTree();
    TfrDevice* device = SelectDevice(0);
    ASSERT_NE(device, nullptr);
    auto* page = dynamic_cast<TfrKPKOMPAS*>(device->ProtocolFrame());
    ASSERT_NE(page, nullptr);
    // Reads six area bytes from offset 14, the route keys "0512" to "0517".
    const auto route = [&] { return AreaBytes(Device(0), 14, 6); }; // "0512" .. "0517"
    EXPECT_FALSE(page->gbRoute->isVisible());
    // Device page height with the route hidden; the later heights are compared with it.
    const int hidden = device->height();

    // "ПУ TM1.1": the route with no stations, direction and address on "0513", "0514".
    Choose(page->cb5001, "ПУ TM1.1");
    EXPECT_EQ(FieldOf(Device(0), "5001")->GetValue().ToInt32(), 1);
    // Choosing ПУ stores 1 and leaves all six route bytes zero.
    EXPECT_EQ(route(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(page->gbRoute->isVisible());
    for (TSpinEdit* station : page->edPUNU) EXPECT_FALSE(station->isVisible());
    // With no stations the direction binds to "0513" and the address to "0514"; each moves one key
    // later per station.
    EXPECT_EQ(page->FieldOf(page->cbDirect), Device(0).FindField("0513"));
    EXPECT_EQ(page->FieldOf(page->edAddrKP), Device(0).FindField("0514"));
    Idle();
    const int shown = device->height();
    EXPECT_GT(shown, hidden) << "the device page takes the route group in";
    // The protocol area follows the page's height.
    EXPECT_EQ(device->paProtocol->height(), page->height());

    // Two stations: their addresses, then the direction and the address.
    Choose(page->cb0512, "2");
    EXPECT_TRUE(page->edPUNU[0]->isVisible());
    EXPECT_TRUE(page->edPUNU[1]->isVisible());
    EXPECT_FALSE(page->edPUNU[2]->isVisible());
    EXPECT_FALSE(page->findChild<QLabel*>("lbPUNU3")->isVisible());
    page->edPUNU[0]->setValue(7);
    page->edPUNU[1]->setValue(200);
    Choose(page->cbDirect, "3");
    page->edAddrKP->setValue(42);
    // Count 2 goes in "0512", stations 7 and 200 in "0513" and "0514", direction 3 in "0515" and
    // address 42 in "0516"; "0517" stays 0.
    EXPECT_EQ(route(), (std::vector<int>{2, 7, 200, 3, 42, 0}));
    Idle();
    const int twoStations = device->height();
    EXPECT_GT(twoStations, shown) << "two more station lines";

    // One station: "0514", holding the second station's 200, is now the direction,
    // which no item carries: none is selected and nothing is stored.
    Choose(page->cb0512, "1");
    // Count 1 rebinds the direction to "0514", which still holds station 2's 200. No item carries
    // 200, so the combo shows none and writes nothing.
    EXPECT_EQ(page->cbDirect->currentIndex(), -1);
    EXPECT_EQ(page->FieldOf(page->cbDirect), Device(0).FindField("0514"));
    // Only the count byte changed.
    EXPECT_EQ(route(), (std::vector<int>{1, 7, 200, 3, 42, 0}));
    Idle();
    EXPECT_LT(device->height(), twoStations) << "one station line less";
    EXPECT_GT(device->height(), shown);

    // Back to "КП TM1.1": the route goes, reset to its defaults, and the page shrinks.
    Choose(page->cb5001, "КП TM1.1");
    // Returning to КП clears all six route bytes and unbinds the direction.
    EXPECT_EQ(route(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(page->gbRoute->isVisible());
    EXPECT_EQ(page->FieldOf(page->cbDirect), nullptr);
    Idle();
    // The height returns exactly to the hidden baseline.
    EXPECT_EQ(device->height(), hidden);

    // A route set behind the page is bound when the page shows its values again: the
    // type combo's change runs the rule.
    FieldOf(Device(0), "5001")->SetValue(int32_t{1});
    FieldOf(Device(0), "0512")->SetValue(int32_t{3});
    // RefreshAll makes the page show its values again; the type change it brings rebinds the route
    // for count 3.
    doc->Frame()->RefreshAll();
    // isHidden tests the group's own hidden flag, whatever its ancestors show.
    EXPECT_FALSE(page->gbRoute->isHidden());
    // With three stations, station 3 is on "0515", the direction on "0516" and the address on
    // "0517".
    EXPECT_EQ(page->FieldOf(page->edPUNU[2]), Device(0).FindField("0515"));
    EXPECT_EQ(page->FieldOf(page->edAddrKP), Device(0).FindField("0517"));
    // None of these steps raised a message box.
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProtocolPagesTest, KompasRouteAsLoaded)
{
    UseSlot(Document(), 0, 5, 0, 0);
    UseSlot(Document(), 1, 5, 0, 0);
    // A file's route of seven stations binds as three, and stays as it is.
    FieldOf(Device(0), "5001")->SetValue(int32_t{1});
    // Count 7 lies beyond kZeroToThree.
    FieldOf(Device(0), "0512")->SetValue(int32_t{7});
    // "0516" is "0513" + 3, where the direction lands with three stations.
    FieldOf(Device(0), "0516")->SetValue(int32_t{2});
    // Another type resets a stored route when the page shows.
    FieldOf(Device(1), "0513")->SetValue(int32_t{5});
    doc->RefreshTree();
    // Snapshot of the whole document, taken after the tree is built and before the pages are
    // fetched, so any write by showing a page would show.
    const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(Document());

    auto* routed = ProtocolPage<TfrKPKOMPAS>(0);
    ASSERT_NE(routed, nullptr);
    // No item carries 7, so the count combo shows none, yet all three station edits are shown.
    EXPECT_EQ(routed->cb0512->currentIndex(), -1);
    for (TSpinEdit* station : routed->edPUNU) EXPECT_TRUE(station->isVisible());
    EXPECT_EQ(routed->FieldOf(routed->cbDirect), Device(0).FindField("0516"));
    EXPECT_EQ(routed->cbDirect->currentText(), "2");
    // Showing the page wrote no byte; the count stays 7.
    EXPECT_EQ(testsupport::AddressMap(Document()), before);

    ASSERT_NE(ProtocolPage<TfrKPKOMPAS>(1), nullptr);
    // Device 1 keeps the default type, so showing its page reset "0513" from 5 to 0.
    EXPECT_EQ(FieldOf(Device(1), "0513")->GetValue().ToInt32(), 0);
}

TEST_F(ProtocolPagesTest, IecPagesByDocumentAndDevice)
{
    struct Case {
        // Model name passed to CreateModelDocument.
        const char* model;
        // Model code passed to CreateModelDocument.
        int code;
        // Whether ch0106 on the КП page and ch079 on the ПУ page are shown.
        bool ignoreInvalid;
        // Whether the timeout and window groups are shown.
        bool timeouts;
        // Whether cb062 is enabled.
        bool linkAddress;
        bool syncBound; // Pelvar and Tramel-5141 devices have no "056_2", "079", "iec_dp_ts_asdu"
    };
    const Case cases[] = {
        {"Zumo2", 0, true, false, true, true},
        {"Zumo2 синх", 1, false, false, true, true},
        {"Pelvar-44", 6, false, true, false, false},
        {"Tramel-5141", 7, false, true, true, false},
    };
    // Each model gets its own document and standalone frames with no tree or host. The frames are
    // declared after the document, so they are destroyed before it at the end of each iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::unique_ptr<TZumo2Doc> document = CreateModelDocument(c.code, c.model);
        UseSlot(*document, 0, 1, 0, 0);
        UseSlot(*document, 1, 1, 0, 1);
        TDevice& kpDevice = *document->DeviceByIndex(0);
        TDevice& puDevice = *document->DeviceByIndex(1);
        std::unique_ptr<TfrKPIEC> kp(MakeFrame<TfrKPIEC>(nullptr, &kpDevice, nullptr));
        std::unique_ptr<TfrPUIEC> pu(MakeFrame<TfrPUIEC>(nullptr, &puDevice, nullptr));
        // The frames are never shown, so the widget's own hidden flag is tested rather than
        // isVisible.
        EXPECT_EQ(!kp->ch0106->isHidden(), c.ignoreInvalid);
        EXPECT_EQ(!pu->ch079->isHidden(), c.ignoreInvalid);
        EXPECT_EQ(!kp->gbTimeouts->isHidden(), c.timeouts);
        EXPECT_EQ(!kp->gbWindow->isHidden(), c.timeouts);
        EXPECT_EQ(kp->cb062->isEnabled(), c.linkAddress);
        // ed094 binds to the device's "094" field on every model.
        EXPECT_EQ(kp->FieldOf(kp->findChild<QWidget*>("ed094")), kpDevice.FindField("094"));
        // On the two models without sync binding, these three controls exist but bind no field.
        EXPECT_EQ(pu->FieldOf(pu->seSyncTime) != nullptr, c.syncBound);
        EXPECT_EQ(pu->FieldOf(pu->ch079) != nullptr, c.syncBound);
        EXPECT_EQ(pu->FieldOf(pu->Control<QComboBox>("cbTSDP_asdu")) != nullptr, c.syncBound);
        // The ПУ audit passes on all four models with the same table.
        EXPECT_TRUE(testsupport::AuditPage(*pu, puDevice, PUIECControls()));
    }
}

TEST_F(ProtocolPagesTest, PelvarLinkAddressStaysGreyedThroughTheWindowLock)
{
    // UseModel(6) switches to a Pelvar document, which is released at the end.
    TZumo2Doc& pelvar = UseModel(6);
    UseSlot(pelvar, 0, 1, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrKPIEC>(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->cb062->isEnabled());
    EXPECT_TRUE(page->gbTimeouts->isVisible());
    // Disabling and re-enabling the whole window turns cb061 back on but leaves cb062 disabled, as
    // this model keeps it.
    EnableChildren(window.get(), false);
    EXPECT_FALSE(page->cb061->isEnabled());
    EnableChildren(window.get(), true);
    EXPECT_TRUE(page->cb061->isEnabled());
    EXPECT_FALSE(page->cb062->isEnabled());
    doc->ReleaseDocument();
}

TEST_F(ProtocolPagesTest, VetoedSyncPeriodIsRestoredSilently)
{
    UseSlot(Document(), 0, 1, 0, 1);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrPUIEC>(0);
    ASSERT_NE(page, nullptr);
    TSpinEdit* spin = page->seSyncTime;
    // The limit comes from the field, and 60 lies within it, yet 60 is refused below.
    EXPECT_EQ(spin->maximum(), 255) << "the field's limits";
    // The whole text is selected first so the keys replace it; Return commits it.
    const auto type = [&](const char* text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    };
    type("60");
    // 60 is refused: the field stays 0 and the edit is set back to 0.
    EXPECT_EQ(FieldOf(Device(0), "056_2")->GetValue().ToInt32(), 0);
    EXPECT_EQ(spin->value(), 0);
    type("59");
    // 59 is stored.
    EXPECT_EQ(FieldOf(Device(0), "056_2")->GetValue().ToInt32(), 59);
    // The refusal raised no message box.
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProtocolPagesTest, MeterPasswordKeepsEightCharactersInWindows1251)
{
    UseSlot(Document(), 0, 7, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrKPMercury>(0);
    ASSERT_NE(page, nullptr);
    QLineEdit* password = page->Password();
    ASSERT_NE(password, nullptr);
    password->setFocus();
    // Eight characters fill area bytes 18 to 25, one byte each, and the field reads back the same
    // text.
    Type(password, "ПарольЯё");
    EXPECT_EQ(AreaBytes(Device(0), 18, 8), (std::vector<int>{0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC, 0xDF, 0xB8}));
    EXPECT_EQ(FieldOf(Device(0), "07pass")->GetValue().ToString(), "ПарольЯё");
    // A ninth character is refused: both the text and the bytes stay as they were.
    Type(password, "ж");
    EXPECT_EQ(password->text(), "ПарольЯё");
    EXPECT_EQ(AreaBytes(Device(0), 18, 8), (std::vector<int>{0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC, 0xDF, 0xB8}));

    // A quantity's box sets its bit: "Ia" is bit 7 of area byte 11.
    page->findChild<QCheckBox*>("ch0716")->setChecked(true);
    // ch0716 is key 701 + 15, the "Ia" box; ticking it sets 0x80 in byte 11.
    EXPECT_EQ(AreaBytes(Device(0), 11, 1), std::vector<int>{0x80});
}

TEST_F(ProtocolPagesTest, TM120ServiceAddressInBothRoles)
{
    // The role doubles as the slot: role 0 uses slot 0 and role 1 uses slot 1.
    for (int role : {0, 1}) {
        SCOPED_TRACE(role);
        UseSlot(Document(), role, 12, 0, role);
        // 0x8B is shown below as block 2, group 2, object 4.
        FieldOf(Device(role), "AdrServiceCmdTM120")->SetValue(int32_t{0x8B});
        doc->RefreshTree();
        const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(Document());
        auto* page = ProtocolPage<TFrPUTM120>(role);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->seServiceBlock->value(), 2);
        EXPECT_EQ(page->seServiceGroup->value(), 2);
        EXPECT_EQ(page->seServiceObject->value(), 4);
        // Splitting the stored byte across the three edits writes nothing back.
        EXPECT_EQ(testsupport::AddressMap(Document()), before);
        EXPECT_FALSE(page->seAFBServTU->isEnabled());

        page->seServiceGroup->setValue(3);
        // Moving the group from 2 to 3 adds 0x08, so 0x8B becomes 0x93.
        EXPECT_EQ(AreaBytes(Device(role), 1, 1), std::vector<int>{0x93});
        page->seServiceBlock->setValue(1);
        // Moving the block from 2 to 1 removes 0x80, so 0x93 becomes 0x13.
        EXPECT_EQ(AreaBytes(Device(role), 1, 1), std::vector<int>{0x13});

        // Changed behind the page (the device reset to its defaults): shown again.
        Device(role).ResetDefaults();
        UseSlot(Document(), role, 12, 0, role);
        doc->Frame()->RefreshAll();
        EXPECT_EQ(page->seServiceGroup->value(), 1);
        EXPECT_EQ(page->seServiceObject->value(), 1);
        EXPECT_EQ(AreaBytes(Device(role), 1, 1), std::vector<int>{0});
    }
    EXPECT_TRUE(dialogs->Records().empty());
}

// Fault: a device whose stored protocol has no block in it would host a page whose
// controls bind nothing, edits that look accepted and are never stored.
TEST_F(ProtocolPagesTest, NoProtocolPageOverABlockTheDeviceLacks)
{
    // Counts the calls to the registered factory.
    int made = 0;
    // Registers a factory for KPSiemensSymap that would build an MKT3 page, so any hosting would
    // show in made.
    RegisterProtocolPage(registry, TProtocolPage::KPSiemensSymap, [&made](QTreeWidget* tree, TDevice* device,
                                                                               QWidget* host) -> TParamFrame* {
        ++made;
        return MakeFrame<TfrKPMKT3>(tree, device, host);
    });
    // The assert confirms that index 28 stores protocol code 35.
    UseSlot(Document(), 0, 28, 0, 0); // code 35: the base device has no room for the block
    ASSERT_EQ(Device(0).ProtocolField()->GetValue().ToInt32(), 35);
    doc->RefreshTree();
    // Snapshot taken before the device is selected.
    const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(Document());
    TfrDevice* page = SelectDevice(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ProtocolFrame(), nullptr);
    // With no page, the protocol area has zero height, while the role frame is still built.
    EXPECT_EQ(page->paProtocol->height(), 0);
    EXPECT_NE(page->RoleFrame(), nullptr);
    // The factory was never called, not just its result unused.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(testsupport::AddressMap(Document()), before);

    // A Pelvar device holds no ТМ 120 block: its registered page is not hosted either.
    TZumo2Doc& pelvar = UseModel(6);
    UseSlot(pelvar, 0, 12, 0, 0);
    doc->RefreshTree();
    auto* pelvarPage = Select<TFamilyDevicePage>(DevNode(0));
    ASSERT_NE(pelvarPage, nullptr);
    EXPECT_EQ(pelvarPage->ProtocolFrame(), nullptr);
    doc->ReleaseDocument();
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProtocolPagesTest, ValuesSurviveSaveAndReopen)
{
    UseSlot(Document(), 0, 7, 0, 0);
    UseSlot(Document(), 1, 5, 0, 0);
    // Slot 2 holds ТМ 120 in role 1.
    UseSlot(Document(), 2, 12, 0, 1);
    doc->RefreshTree();
    auto* meter = ProtocolPage<TfrKPMercury>(0);
    ASSERT_NE(meter, nullptr);
    meter->Password()->setText("Ключ");
    // "мин" stores 2, which is checked after reopening.
    Choose(meter->PeriodUnit(), "мин");
    auto* kompas = ProtocolPage<TfrKPKOMPAS>(1);
    ASSERT_NE(kompas, nullptr);
    Choose(kompas->cb5001, "ПУ TM1.1");
    Choose(kompas->cb0512, "1");
    kompas->edPUNU[0]->setValue(9);
    auto* tm120 = ProtocolPage<TFrPUTM120>(2);
    ASSERT_NE(tm120, nullptr);
    // Object 5 on the default address byte 0 stores 4, which "AdrServiceCmdTM120" reads back
    // below.
    tm120->seServiceObject->setValue(5);

    testsupport::TempDir dir;
    Document().SaveToFile(dir / "saved.hex");
    // kept owns the reopened document for the rest of the test.
    kept = MakeZumo2Doc();
    TZumo2Doc* reopened = kept.get();
    // Loading the saved file raised no question.
    EXPECT_TRUE(testsupport::QuestionsOfLoading(*reopened, dir / "saved.hex").empty());
    EXPECT_EQ(FieldOf(*reopened->DeviceByIndex(0), "07pass")->GetValue().ToString(), "Ключ");
    EXPECT_EQ(FieldOf(*reopened->DeviceByIndex(0), "07007")->GetValue().ToInt32(), 2);
    // Bytes 14 to 16 hold count 1, station 9 and direction 0.
    EXPECT_EQ(AreaBytes(*reopened->DeviceByIndex(1), 14, 3), (std::vector<int>{1, 9, 0}));
    EXPECT_EQ(FieldOf(*reopened->DeviceByIndex(2), "AdrServiceCmdTM120")->GetValue().ToInt32(), 4);

    // And the pages show them.
    doc->AttachDocument(reopened, 0);
    doc->RefreshTree();
    meter = ProtocolPage<TfrKPMercury>(0);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->Password()->text(), "Ключ");
    kompas = ProtocolPage<TfrKPKOMPAS>(1);
    ASSERT_NE(kompas, nullptr);
    EXPECT_EQ(kompas->edPUNU[0]->value(), 9);
    doc->ReleaseDocument();
}

TEST_F(ProtocolPagesTest, MKT1WordsFollowTheCountAndTheDevicePageFits)
{
    UseSlot(Document(), 0, 21, 0, 0);
    doc->RefreshTree();
    TfrDevice* device = SelectDevice(0);
    ASSERT_NE(device, nullptr);
    auto* page = dynamic_cast<TfrKPMKT1*>(device->ProtocolFrame());
    ASSERT_NE(page, nullptr);
    // Lists the word numbers, from 1 to MKT1Words, whose radio group is visible.
    const auto shownWords = [&] {
        std::vector<int> shown;
        for (int n = 1; n <= MKT1Words; ++n)
            if (page->rgWords[static_cast<size_t>(n - 1)]->isVisible()) shown.push_back(n);
        return shown;
    };
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<int> five = {1, 2, 3, 4, 5};
    // The default count of 11 shows all ten words.
    EXPECT_EQ(page->cb2601->currentText(), "11");
    EXPECT_EQ(shownWords(), all);
    const int eleven = device->height();

    Choose(page->cb2601, "6");
    // Count 6 is stored in area byte 10.
    EXPECT_EQ(AreaBytes(Device(0), 10, 1), std::vector<int>{6});
    Idle();
    EXPECT_EQ(shownWords(), five);
    // With fewer words shown, the device page is lower.
    EXPECT_LT(device->height(), eleven) << "the device page gives the hidden words' line back";
    EXPECT_EQ(device->paProtocol->height(), page->height());

    Choose(page->cb2601, "11");
    Idle();
    EXPECT_EQ(shownWords(), all);
    // Going back to 11 restores the exact height.
    EXPECT_EQ(device->height(), eleven);

    // A count the items lack, from a file: no item, and the words 6 to 10 hidden.
    FieldOf(Device(0), "2601")->SetValue(int32_t{5});
    doc->Frame()->RefreshAll();
    Idle();
    EXPECT_EQ(page->cb2601->currentIndex(), -1);
    EXPECT_EQ(shownWords(), five);
    // Refreshing does not rewrite the count; the byte stays 5.
    EXPECT_EQ(AreaBytes(Device(0), 10, 1), std::vector<int>{5});
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProtocolPagesTest, OrionCaptionsFollowTheTypeAndVakEditsTakeDigitsOnly)
{
    UseSlot(Document(), 0, 26, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TFrKPOrion>(0);
    ASSERT_NE(page, nullptr);
    // Reads the four flag boxes whose captions depend on the type.
    const auto captions = [&] {
        std::vector<std::string> texts;
        for (QCheckBox* box : {page->Control<QCheckBox>("cbTS_SIG_1MTZ"), page->Control<QCheckBox>("cbTS_SIG_2MTZ"), page->Control<QCheckBox>("cbTS_OZZ_Disable"), page->Control<QCheckBox>("cbTS_OZZ_SIGN")})
            texts.push_back(box->text().toStdString());
        return texts;
    };
    EXPECT_EQ(page->cbDevType->currentText(), "2Л");
    EXPECT_EQ(captions(), (std::vector<std::string>{"Светодиод15", "Светодиод16", "Светодиод3", "Светодиод14"}));
    // Every check box on the page starts ticked.
    for (QCheckBox* box : page->findChildren<QCheckBox*>()) EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();

    Choose(page->cbDevType, "2В");
    // "2В" stores 1 and changes the captions; choosing "2Л" again restores them.
    EXPECT_EQ(FieldOf(Device(0), "DevType")->GetValue().ToInt32(), 1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Сраб. 1ст. МТЗ", "Сраб. 2ст. МТЗ", "ОЗЗ на откл.", "ОЗЗ на сигн."}));
    Choose(page->cbDevType, "2Л");
    EXPECT_EQ(captions()[0], "Светодиод15");

    // The keypad's codes as characters are letters: refused, typed or pasted.
    QLineEdit* on = page->edVak_TU1_on;
    on->setFocus();
    on->selectAll();
    // Only the digit is kept, and both the field and bytes 12 to 13 take 7.
    QTest::keyClicks(on, "a`7");
    EXPECT_EQ(on->text(), "7");
    EXPECT_EQ(FieldOf(Device(0), "VAK_StateTU1_On")->GetValue().ToInt32(), 7);
    // Two area bytes, low byte first: 7 is stored as {7, 0}.
    EXPECT_EQ(AreaBytes(Device(0), 12, 2), (std::vector<int>{7, 0}));
    // A Cyrillic letter is refused too; the text stays "7".
    Type(on, "Ж");
    QGuiApplication::clipboard()->setText("1a");
    on->selectAll();
    // Pasting "1a" over the selection is refused as a whole, not filtered to "1".
    on->paste();
    EXPECT_EQ(on->text(), "7");
    QGuiApplication::clipboard()->setText("258");
    on->selectAll();
    on->paste();
    // 258 is stored as {2, 1}, that is 2 + 1 × 256.
    EXPECT_EQ(AreaBytes(Device(0), 12, 2), (std::vector<int>{2, 1}));
    QTest::keyClick(on, Qt::Key_Backspace);
    // Backspace leaves "25", which is stored at once.
    EXPECT_EQ(on->text(), "25");
    EXPECT_EQ(FieldOf(Device(0), "VAK_StateTU1_On")->GetValue().ToInt32(), 25);
    EXPECT_TRUE(dialogs->Records().empty());

    // An emptied edit is no number: the store reports it and the field keeps its value.
    dialogs->PushAnswer(platform::MsgResult::OK);
    on->selectAll();
    QTest::keyClick(on, Qt::Key_Backspace);
    EXPECT_EQ(on->text(), "");
    // Exactly one box is raised, and its text holds the conversion failure message.
    ASSERT_EQ(dialogs->Records().size(), 1u);
    EXPECT_NE(dialogs->Records()[0].box.text.find("Не удалось преобразовать"), std::string::npos)
        << dialogs->Records()[0].box.text;
    // The field keeps 25 though the edit is empty.
    EXPECT_EQ(FieldOf(Device(0), "VAK_StateTU1_On")->GetValue().ToInt32(), 25);
}

TEST_F(ProtocolPagesTest, SiriusTypeRuleUnticksHidesAndCaptions)
{
    UseSlot(Document(), 0, 27, 0, 0);
    UseSlot(Document(), 1, 27, 0, 0);
    UseSlot(Document(), 2, 27, 0, 0);
    // Slot 1 keeps type 0, and slot 2 gets 7 below.
    FieldOf(Device(0), "DevType")->SetValue(int32_t{1}); // "2-В-5A", every flag set by default
    FieldOf(Device(2), "DevType")->SetValue(int32_t{7}); // from a file: no item
    doc->RefreshTree();
    // Bytes 9 and 10 hold the flags, all set.
    ASSERT_EQ(AreaBytes(Device(0), 9, 2), (std::vector<int>{0xFF, 0x3F}));

    auto* page = ProtocolPage<TFrKPSirius_2V>(0);
    ASSERT_NE(page, nullptr);
    // The five boxes the type rule hides and unticks: three line voltages, frequency and cbTS_OZZ.
    const std::vector<QCheckBox*> voltage = {page->Control<QCheckBox>("chUab"), page->Control<QCheckBox>("chUbc"), page->Control<QCheckBox>("chUca"), page->Control<QCheckBox>("chFreq"), page->Control<QCheckBox>("cbTS_OZZ")};
    const auto expectVoltage = [&](bool shown, bool ticked) {
        for (QCheckBox* box : voltage) {
            EXPECT_EQ(box->isVisible(), shown) << box->objectName().toStdString();
            EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
        }
    };
    const auto captions = [&] {
        return std::vector<std::string>{page->cbTS_LedGuard->text().toStdString(),
                                        page->Control<QCheckBox>("cbTS_SIG_1MTZ")->text().toStdString(),
                                        page->Control<QCheckBox>("cbTS_SIG_2MTZ")->text().toStdString()};
    };
    // Type 1 shows the five ticked, with its own captions.
    expectVoltage(true, true);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Led Сраб. защиты", "Сраб. 1ст. МТЗ", "Сраб. 2ст. МТЗ"}));
    EXPECT_EQ(page->Control<QCheckBox>("cbTS_RPV")->text(), "РПВ");
    EXPECT_EQ(page->Control<QCheckBox>("cbTS_RPO")->text(), "РПО");

    Choose(page->cbDevType, "2-Л-БПТ");
    expectVoltage(false, false);
    // Type 3 clears five bits, one per box: 0xFF to 0x87 removes 0x78, four bits, and 0x3F to 0x2F
    // removes 0x10, one bit.
    EXPECT_EQ(AreaBytes(Device(0), 9, 2), (std::vector<int>{0x87, 0x2F}));
    EXPECT_EQ(page->cbTS_LedGuard->text(), "Control.LEd1_15");

    Choose(page->cbDevType, "2-В-БПТ");
    // Type 4 shows the five again but leaves them unticked, and the three captions become the
    // Control texts.
    expectVoltage(true, false);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Control.LEd1_15", "Control.LEd2_8", "Control.LEd2_9"}));
    // Byte 0 holds the type, 4.
    EXPECT_EQ(AreaBytes(Device(0), 0, 1), std::vector<int>{4});

    // A type-0 device with every flag set: showing its page clears the five.
    ASSERT_EQ(AreaBytes(Device(1), 9, 2), (std::vector<int>{0xFF, 0x3F}));
    page = ProtocolPage<TFrKPSirius_2V>(1);
    ASSERT_NE(page, nullptr);
    // Merely showing the type-0 page clears the same five bits.
    EXPECT_EQ(AreaBytes(Device(1), 9, 2), (std::vector<int>{0x87, 0x2F}));

    // A type the list lacks: no item, the five hidden and kept, the captions as built.
    page = ProtocolPage<TFrKPSirius_2V>(2);
    ASSERT_NE(page, nullptr);
    // Type 7 matches no item; the five boxes are hidden yet stay ticked, and the bytes are
    // unchanged.
    EXPECT_EQ(page->cbDevType->currentIndex(), -1);
    EXPECT_FALSE(page->Control<QCheckBox>("chUab")->isVisible());
    EXPECT_TRUE(page->Control<QCheckBox>("chUab")->isChecked());
    EXPECT_EQ(AreaBytes(Device(2), 9, 2), (std::vector<int>{0xFF, 0x3F}));
    EXPECT_EQ(page->cbTS_LedGuard->text(), "Led Сраб. защиты");
    EXPECT_TRUE(dialogs->Records().empty());
}

// СЭТ-4ТМ reads the line voltages on a Zumo 7 document, the phase voltages elsewhere.
TEST_F(ProtocolPagesTest, SETVoltageCaptionsByDocument)
{
    // Reads boxes 2413 to 2415, which are Mercury captions 12 to 14 on the СЭТ page (2401 + 12).
    const auto voltages = [](const TParamFrame* page) {
        std::vector<std::string> texts;
        for (const char* name : {"ch2413", "ch2414", "ch2415"})
            texts.push_back(page->findChild<QCheckBox*>(name)->text().toStdString());
        return texts;
    };
    UseSlot(Document(), 0, 19, 0, 0);
    doc->RefreshTree();
    auto* base = ProtocolPage<TfrKPSET>(0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(voltages(base), (std::vector<std::string>{"Ua", "Ub", "Uc"}));

    // UseModel(3) yields the Zumo 7 document; board signature 10 is set before the slot is used.
    auto& zumo7 = dynamic_cast<TZumo7Doc&>(UseModel(3));
    zumo7.SetBoardSignature(10);
    UseSlot(zumo7, 0, 19, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrKPSET>(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(voltages(page), (std::vector<std::string>{"Uab", "Ubc", "Uca"}));
    // The same audit, with only captions 12 to 14 replaced.
    EXPECT_TRUE(testsupport::AuditPage(*page, Device(0), [] {
        std::vector<const char*> captions = kMercuryCaptions;
        captions[12] = "Uab";
        captions[13] = "Ubc";
        captions[14] = "Uca";
        return MeterControls("24", true, 2401, captions);
    }()));
    doc->ReleaseDocument();
}

TEST_F(ProtocolPagesTest, TM512FamilyVariantsAndEmptyPages)
{
    UseSlot(Document(), 0, 15, 0, 0); // КП ТМ 512
    UseSlot(Document(), 1, 22, 0, 0); // КП ТМ 500
    UseSlot(Document(), 2, 22, 0, 1); // ПУ ТМ 500
    UseSlot(Document(), 3, 23, 0, 0); // КП МК 51
    UseSlot(Document(), 4, 23, 0, 1); // ПУ МК 51
    UseSlot(Document(), 5, 25, 0, 0); // ТК113 Щит
    doc->RefreshTree();
    // Lists the captions of the visible flag boxes, in key order 1802 to 1805.
    const auto shown = [](const TfrTM512Family* page) {
        std::vector<std::string> texts;
        for (QCheckBox* box : {page->Control<QCheckBox>("ch1802"), page->Control<QCheckBox>("ch1803"), page->Control<QCheckBox>("ch1804"), page->Control<QCheckBox>("ch1805")})
            if (box->isVisible()) texts.push_back(box->text().toStdString());
        return texts;
    };
    TfrDevice* device = SelectDevice(0);
    ASSERT_NE(device, nullptr);
    auto* tm512 = dynamic_cast<TfrKPTM512*>(device->ProtocolFrame());
    ASSERT_NE(tm512, nullptr);
    EXPECT_EQ(shown(tm512), (std::vector<std::string>{"Контрольное число ТИТ", "16-бит ТИТ",
                                                      "Обратный порядок ТС в байте", "Инверсия ТС"}));
    // Protocol area height with the group shown; the empty pages are compared with it.
    const int withGroup = device->paProtocol->height();

    auto* kp500 = ProtocolPage<TfrKPTM500>(1);
    ASSERT_NE(kp500, nullptr);
    // The КП ТМ 500 page hides ch1803.
    EXPECT_EQ(shown(kp500), (std::vector<std::string>{"Только доп. ТИТ", "Обратный порядок ТС в байте", "Инверсия ТС"}));
    kp500->Control<QCheckBox>("ch1805")->setChecked(true);
    kp500->Control<QCheckBox>("ch1802")->setChecked(true);
    // After ticking ch1805 and ch1802, byte 1 reads 0x09 and byte 0 stays 0.
    EXPECT_EQ(AreaBytes(Device(1), 0, 2), (std::vector<int>{0, 0x09}));
    auto* pu500 = ProtocolPage<TfrPUTM500>(2);
    ASSERT_NE(pu500, nullptr);
    EXPECT_EQ(shown(pu500), (std::vector<std::string>{"Только доп. ТИТ", "Экстра флаги в потоке",
                                                      "Обратный порядок ТС в байте", "Инверсия ТС"}));

    // МК 51 in both roles and ТК113 Щит: nothing to edit, and the device page fits the
    // empty page.
    for (int slot : {3, 4, 5}) {
        SCOPED_TRACE(slot);
        device = SelectDevice(slot);
        ASSERT_NE(device, nullptr);
        TParamFrame* page = device->ProtocolFrame();
        ASSERT_NE(page, nullptr);
        // An МК 51 page has the group but keeps it hidden; any other page here must be ТК113 Щит.
        if (auto* mk51 = dynamic_cast<TfrKPMK51*>(page)) EXPECT_FALSE(mk51->gbTM512->isVisible());
        else EXPECT_NE(dynamic_cast<TfrKPTK113Shield*>(page), nullptr);
        // No child widget of these pages is visible.
        for (const QWidget* w : page->findChildren<QWidget*>()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(device->paProtocol->height(), page->height());
        // The area shrinks below a quarter of its height with the group.
        EXPECT_LT(device->paProtocol->height(), withGroup / 4);
    }
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(ProtocolPagesTest, UTM7MessageKindAndAddress)
{
    UseSlot(Document(), 0, 18, 0, 0);
    doc->RefreshTree();
    auto* page = ProtocolPage<TfrKPUTM7>(0);
    ASSERT_NE(page, nullptr);
    // Index 4 of rgKind and edAddress belongs to message 5; message n sits in area byte n + 5.
    TRadioGroup* kind = page->rgKind[4]; // message 5, area byte 10
    TSpinEdit* address = page->edAddress[4];
    // The kind starts at item 0.
    EXPECT_EQ(kind->ItemIndex(), 0);
    kind->Button(1)->click();
    // Item 1 sets bit 0x80 of byte 10.
    EXPECT_EQ(AreaBytes(Device(0), 10, 1), std::vector<int>{0x80});
    EXPECT_EQ(address->minimum(), 0);
    // The field allows 0 to 7.
    EXPECT_EQ(address->maximum(), 7) << "the field's three bits";
    address->setValue(5);
    // Address 5 fills the low bits: 0x80 | 5 gives 0x85.
    EXPECT_EQ(AreaBytes(Device(0), 10, 1), std::vector<int>{0x85});
    page->edAddress[6]->setValue(7); // message 7, area byte 12
    // In bytes 6 to 13, message 5 is at position 4 (byte 10) and message 7 at position 6 (byte
    // 12); the other bytes stay zero.
    EXPECT_EQ(AreaBytes(Device(0), 6, 8), (std::vector<int>{0, 0, 0, 0, 0x85, 0, 7, 0}));
    EXPECT_TRUE(dialogs->Records().empty());
}

} // namespace
