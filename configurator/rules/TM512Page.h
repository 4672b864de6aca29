#pragma once

#include "configurator/rules/ProtocolPageRules.h"

#include <span>

// What the pages of the ТМ 512 family decide without widgets: how ТМ 500, МК 51 and
// МК 55 change the ТМ 512 page. The page (configurator/pages/FKPTM512) applies it.

// The group of the ТМ 512 family's page that holds its four check boxes, ch1802 ..
// ch1805 ("1802" .. "1805"; the ТМ 500, МК 51 and МК 55 blocks share ТМ 512's layout).
constexpr const char* TM512Group = "gbTM512";

// What a page of the family changes on the ТМ 512 page, all bindings kept: each entry
// captions a control anew, or hides it when its caption is none. The ТМ 500 pages
// caption ch1802 "Только доп. ТИТ"; the controlled point's hides ch1803, the control
// point's captions it "Экстра флаги в потоке"; the МК 51 page hides the whole group.
// ТМ 512 in both roles and МК 55 change nothing, nor does a page outside the family.
std::span<const TControlCaption> TM512ChangesOf(TProtocolPage page);
