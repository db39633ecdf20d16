#include "browser/browser_feature_qt.h"
#include "browser/all_objects_window.h"
#include "browser/constraint_form.h"
#include "browser/table_window.h"
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"

void BrowserFeature::install(AppContext&) {
    RegisterAllObjectsKind();
    RegisterTableWindowKind();
    Kinds().addCommand(ToolsCommandKey(kToolExplainConstraint), [](const QString&) { ExplainConstraintWindow(QString()); });
}

void BrowserFeature::uninstall(AppContext&) {
    Kinds().remove(kTipoAllObjects);
    Kinds().remove(kTipoColumnsForm);
    Kinds().addCommand(kNewTaskCommand, nullptr);
    Kinds().addCommand(ToolsCommandKey(kToolExplainConstraint), nullptr);
}

void BrowserFeature::openAllObjects(const QString& fileName) { OpenAllObjectsWindow(fileName); }

void BrowserFeature::describeTable(const QString& name, const QString& owner) { DescribeTable(name, owner); }
