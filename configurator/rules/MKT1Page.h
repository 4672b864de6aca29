#pragma once

#include <optional>

// What the МКТ-1 page decides without widgets: which cycle words' kinds it shows. The
// page (configurator/pages/FKPMKT1) applies it.

// The cycle words whose kind the МКТ-1 page chooses ("26_01" .. "26_10").
constexpr int MKT1Words = 10;

// Whether the kind of cycle word n (1 .. 10) shows, with the value of the item selected
// in "Количество слов в цикле" (none selected: none): words 1 to 5 always, words 6 to
// 10 only while "11" is selected. A stored count the items lack (neither 6 nor 11)
// selects none and hides them.
bool MKT1WordShown(int word, std::optional<int> wordsInCycle);
