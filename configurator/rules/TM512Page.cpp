/*
 * Looks a page of the ТМ 512 family up in a fixed table of caption changes; an entry with a null
 * caption hides its control.
 */
#include "configurator/rules/TM512Page.h"

namespace {

using P = TProtocolPage;

constexpr TControlCaption kTM500KP[] = {{"ch1802", "Только доп. ТИТ"}, {"ch1803", nullptr}};
constexpr TControlCaption kTM500PU[] = {{"ch1802", "Только доп. ТИТ"}, {"ch1803", "Экстра флаги в потоке"}};
constexpr TControlCaption kMK51[] = {{TM512Group, nullptr}};

struct TTM512Variant {
    TProtocolPage Page;
    std::span<const TControlCaption> Changes;
};

constexpr TTM512Variant kTM512Variants[] = {
    {P::KPTM500, kTM500KP},
    {P::PUTM500, kTM500PU},
    {P::KPMK51, kMK51},
};

} // namespace

std::span<const TControlCaption> TM512ChangesOf(TProtocolPage page)
{
    for (const TTM512Variant& variant : kTM512Variants)
        if (variant.Page == page) return variant.Changes;
    // A page absent from the table gets an empty span, so nothing changes; ТМ 512 and МК 55 are
    // among these.
    return {};
}
