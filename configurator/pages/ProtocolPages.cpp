/*
 * Collects page classes from their static entries and checks them against kProtocolPageRows at
 * registration. AddProtocolPageClass records faults instead of raising them. RegisterProtocolPages
 * raises the first recorded fault, then requires a factory for every row except None and registers
 * each one.
 */
#include "configurator/pages/ProtocolPages.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TPageClasses {
    std::map<TProtocolPage, TProtocolFrameFactory> Factories;
    // What went wrong while the page files put their classes in; raised by
    // RegisterProtocolPages, as nothing can be raised while the program starts.
    std::vector<std::string> Faults;
};

TPageClasses& PageClasses()
{
    // A function-local static exists before the first entry adds to it, whatever order the page
    // files' statics are made in.
    static TPageClasses classes;
    return classes;
}

} // namespace

void AddProtocolPageClass(TProtocolPage kind, const char* className, TProtocolFrameFactory factory)
{
    TPageClasses& classes = PageClasses();
    const std::string rowName = ProtocolPageName(kind);
    // None never gets a class, and the Qt class name must equal the row's name, or the entry is
    // recorded as a fault.
    if (kind == TProtocolPage::None || rowName != className)
        classes.Faults.push_back(std::string("page class ") + className + " is not the page \"" + rowName + "\"");
    else if (!classes.Factories.emplace(kind, std::move(factory)).second)
        classes.Faults.push_back("two classes for the page " + rowName);
}

void RegisterProtocolPages(TFrameRegistry& registry)
{
    const TPageClasses& classes = PageClasses();
    // Only the first fault is raised; the others stay recorded.
    if (!classes.Faults.empty()) throw std::logic_error(classes.Faults.front());
    for (const TProtocolPageRow& row : kProtocolPageRows) {
        if (row.Page == TProtocolPage::None) continue;
        const auto made = classes.Factories.find(row.Page);
        if (made == classes.Factories.end())
            throw std::logic_error(std::string("no page class for the page ") + row.Name);
        RegisterProtocolPage(registry, row.Page, made->second);
    }
}
