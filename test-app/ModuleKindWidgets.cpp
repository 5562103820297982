/*
 * Picks and builds the settings widget for a module from the type it reports. A static table maps
 * each eModuleType to one instance of make. make downcasts the module to the class the widget
 * needs and constructs that widget. A type missing from the table, or a module whose class doesn't
 * match its type, gives null.
 */
#include "ModuleKindWidgets.h"

#include "ModuleAGMWidget.h"
#include "ModuleDIMWidget.h"
#include "ModuleDIO2Widget.h"
#include "ModuleDIOMWidget.h"
#include "ModuleDPwidget.h"
#include "ModuleEIMWidget.h"
#include "ModuleLEWidget.h"
#include "ModuleLTAWidget.h"
#include "ModuleLTHWidget.h"
#include "ModuleLTWidget.h"
#include "moduleWCMWidget.h"

#include <functional>
#include <map>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

template <typename Widget, typename Module>
QWidget* make(KyraxModule* module, GuiSession& session, QWidget* parent)
{
    // The dynamic_cast catches a ModuleType that doesn't match the object's real class; in that
    // case no widget is made.
    auto* kind = dynamic_cast<Module*>(module);
    return kind ? new Widget(kind, session, parent) : nullptr;
}

using Maker = QWidget* (*)(KyraxModule*, GuiSession&, QWidget*);

const std::map<eModuleType, Maker>& makers()
{
    // Built once, on the first call; EIM and LEIM both map to the encoder widget with
    // KyraxModuleEIM.
    static const std::map<eModuleType, Maker> table = {
        {eModuleType::DP, &make<ModuleDPwidget, KyraxModuleDP>},
        {eModuleType::AGM, &make<ModuleAGMWidget, KyraxModuleAGM>},
        {eModuleType::DIM, &make<ModuleDIMWidget, KyraxModuleDIM>},
        {eModuleType::DIOM, &make<ModuleDIOMWidget, KyraxModuleDIOM>},
        {eModuleType::DIO2, &make<ModuleDIO2Widget, KyraxModuleDIOM2>},
        {eModuleType::LE, &make<ModuleLEWidget, KyraxModuleLE>},
        {eModuleType::EIM, &make<ModuleEIMWidget, KyraxModuleEIM>},
        {eModuleType::LEIM, &make<ModuleEIMWidget, KyraxModuleEIM>},
        {eModuleType::LT, &make<ModuleLTWidget, KyraxModuleLT>},
        {eModuleType::LTA, &make<ModuleLTAWidget, KyraxModuleLTA>},
        {eModuleType::LTH, &make<ModuleLTHWidget, KyraxModuleLTH>},
        {eModuleType::WCM, &make<moduleWCMWidget, KyraxModuleWCM>},
    };
    return table;
}

} // namespace

QWidget* makeModuleKindWidget(KyraxModule* module, GuiSession& session, QWidget* parent)
{
    // A null module gives null without touching the table.
    if (!module)
        return nullptr;
    const auto found = makers().find(module->ModuleType());
    // An unlisted type makes find return end, and the caller gets null.
    return found == makers().end() ? nullptr : found->second(module, session, parent);
}

} // namespace KyraxLibraryTest
