/*
 * Registers a page for the ТК113 Щит protocol whose table has no panels and no rows; the
 * constructor adds nothing to the base.
 */
#include "configurator/pages/FKPTK113Shield.h"

#include "configurator/pages/ProtocolPages.h"

const TPageTable TfrKPTK113Shield::Table{ProtocolPageName(PageKind), {}, {}};

TfrKPTK113Shield::TfrKPTK113Shield(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
}

namespace {

const TProtocolPageClass<TfrKPTK113Shield> kPage;

} // namespace
