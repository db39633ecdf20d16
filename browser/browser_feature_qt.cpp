#include "browser/browser_feature_qt.h"
#include "browser/all_objects_window.h"
#include "tasks/window_kinds.h"

void BrowserFeature::install(AppContext&) { RegisterAllObjectsKind(); }

void BrowserFeature::uninstall(AppContext&) {
    Kinds().remove(kTipoAllObjects);
    Kinds().addCommand(kNewTaskCommand, nullptr);
}

void BrowserFeature::openAllObjects(const QString& fileName) { OpenAllObjectsWindow(fileName); }
