#pragma once

#include "configurator/pages/FDevice.h"
#include "configurator/rules/PageRules.h"
#include "configurator/tree/FrameDispatch.h"
#include "configurator/widgets/uParamFrame.h"

#include <QMetaObject>

#include <utility>

// The protocol pages the device pages host. Each page is declared once: its row in
// kProtocolPageRows (configurator/rules/PageRules.h) gives its kind, class name and the
// protocol index and role that show it; its class names its kind (PageKind) and its
// source file puts the class in the list below with one TProtocolPageClass:
//   const TProtocolPageClass<TfrKPModbus> kModbusPage;
// The library of the pages is linked whole, so that every page file's entry is made.

// Puts a page class in the list for its kind, made by the factory; one class per kind.
// The class's name (its Qt class name) must be its row's.
void AddProtocolPageClass(TProtocolPage kind, const char* className, TProtocolFrameFactory factory);

// The entry of a page class F, whose PageKind names its kind: by default F made by
// MakeFrame (construct, FillLists, Load) with (tree, device, host panel).
template <class F>
struct TProtocolPageClass {
    TProtocolPageClass()
        : TProtocolPageClass([](QTreeWidget* tree, TDevice* device, QWidget* host) -> TParamFrame* {
              return MakeFrame<F>(tree, device, host);
          })
    {
    }
    // A factory of the page's own (one that may refuse a device).
    explicit TProtocolPageClass(TProtocolFrameFactory factory)
    {
        AddProtocolPageClass(F::PageKind, F::staticMetaObject.className(), std::move(factory));
    }
};

// Registers every listed page class for its kind. RegisterDocumentPages calls it, so
// the program, the benchmarks and the tests get the same pages. Raises
// std::logic_error for a kind of kProtocolPageRows without a class, a kind with two
// classes, or a class whose name is not its row's.
void RegisterProtocolPages(TFrameRegistry& registry);
