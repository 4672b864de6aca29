/*
 * Geometry and repaint helpers for widget pages: the bottom of their content, their width in a
 * scrolling pane, and repainting them together with their scroll viewports.
 */
#include "configurator/widgets/FrameHost.h"

#include <QAbstractScrollArea>

#include <algorithm>

int PageContentBottom(const QWidget* page)
{
    int bottom = 0;
    for (const QObject* child : page->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Hidden children and top-level windows do not count; bottom() is the last pixel row,
        // hence the + 1.
        if (w && !w->isHidden() && !w->isWindow()) bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    return bottom;
}

int PageWidthIn(const QWidget* page, int viewportWidth)
{
    return std::max({viewportWidth, page->minimumSizeHint().width(), page->minimumWidth()});
}

void RepaintPage(QWidget* page)
{
    if (!page) return;
    page->update();
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) area->viewport()->update();
}
