/*
 * Words up to 5 always show; later words need a count of 11, so none selected hides them.
 */
#include "configurator/rules/MKT1Page.h"

bool MKT1WordShown(int word, std::optional<int> wordsInCycle)
{
    return word <= 5 || wordsInCycle == 11;
}
