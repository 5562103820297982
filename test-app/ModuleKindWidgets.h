// The settings widget for a module's kind, shown under the general module
// widget. Adding a kind is one widget class plus one line in the table of
// ModuleKindWidgets.cpp.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QWidget>

namespace KyraxLibraryTest {

class GuiSession;

// Null when the kind has no settings widget (yet).
QWidget* makeModuleKindWidget(KyraxLibrary::KyraxModule* module, GuiSession& session, QWidget* parent);

} // namespace KyraxLibraryTest
