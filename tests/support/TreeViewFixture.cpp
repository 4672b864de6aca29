/*
 * Builds the tree-view test window and drives node selection in it. Open makes sure the
 * application exists, puts the view and frame host side by side, hooks the document tree to this
 * host and its widgets, shows the window and creates the base document. FrameShown adds each shown
 * page to the host's layout. The selection helpers set the view's current item and then handle
 * pending events.
 */
#include "tests/support/TreeViewFixture.h"

#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace testsupport {

TreeViewWindow::TreeViewWindow() = default;

TreeViewWindow::~TreeViewWindow() { Close(); }

void TreeViewWindow::Open(int width, int height, bool stretchHost)
{
    // The application object must exist before any widget is created.
    qttest::App();
    window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    doc = std::make_unique<TDocTree>(registry);
    view = new TDocTreeView(*doc, window.get());
    frameHost = new QWidget(window.get());
    frameHost->setLayout(new QVBoxLayout);
    layout->addWidget(view);
    layout->addWidget(frameHost, stretchHost ? 1 : 0);
    doc->SetHost(this);
    doc->SetFrameWidgets(frameHost, view);
    window->resize(width, height);
    window->show();
    doc->CreateDocumentForModel(0, "Zumo2");
}

void TreeViewWindow::Close()
{
    // The destructor calls Close again after a test may already have done so. Resetting an empty
    // pointer does nothing, so a second call is harmless.
    window.reset();
    doc.reset();
}

void TreeViewWindow::FrameShown(TShownFrame& frame)
{
    frameHost->layout()->addWidget(frame.Widget());
    frame.Widget()->show();
}

QWidget* TreeViewWindow::SelectNode(TNodeTree* node)
{
    view->setCurrentItem(view->ItemOf(node));
    Process();
    doc->UpdateFrameControls();
    // Null when the selection shows no frame.
    return doc->Frame() ? doc->Frame()->Widget() : nullptr;
}

void TreeViewWindow::ShowEveryVisibleNode(TNodeTree* node, const std::function<void(TNodeTree*)>& shown)
{
    if (!node || !node->Visible()) return;
    view->setCurrentItem(view->ItemOf(node));
    Process();
    shown(node);
    // Children are visited in index order, each after its parent's callback.
    for (int i = 0; i < node->ChildCount(); ++i) ShowEveryVisibleNode(node->Child(i), shown);
}

void TreeViewWindow::Process()
{
    // Several rounds also handle events posted while earlier ones ran. Anything posted deeper than
    // five rounds stays pending.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

} // namespace testsupport
