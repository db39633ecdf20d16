/*
 * Installs and uninstalls the object browser's window kinds and its two Tools commands in the
 * shared kind registry, and passes the navigator's requests on to open an all-objects window or
 * describe a table.
 */
#include "browser/browser_feature_qt.h"
#include "browser/all_objects_window.h"
#include "browser/constraint_form.h"
#include "browser/locks_window.h"
#include "browser/table_window.h"
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"

void BrowserFeature::install(AppContext&) {
    RegisterAllObjectsKind();
    RegisterTableWindowKind();
    RegisterLocksWindowKind();
    // Both Tools commands ignore their text argument, so Explain Constraint opens with an empty
    // name and runs no explanation until a name is typed.
    Kinds().addCommand(ToolsCommandKey(kToolExplainConstraint), [](const QString&) { ExplainConstraintWindow(QString()); });
    Kinds().addCommand(ToolsCommandKey(kToolLocksTree), [](const QString&) { OpenLocksWindow(); });
}

void BrowserFeature::uninstall(AppContext&) {
    Kinds().remove(kTipoAllObjects);
    Kinds().remove(kTipoColumnsForm);
    Kinds().remove(kTipoLocks);
    // Uninstalling replaces each command with a null handler rather than removing it.
    Kinds().addCommand(kNewTaskCommand, nullptr);
    Kinds().addCommand(ToolsCommandKey(kToolExplainConstraint), nullptr);
    Kinds().addCommand(ToolsCommandKey(kToolLocksTree), nullptr);
}

void BrowserFeature::openAllObjects(const QString& fileName) { OpenAllObjectsWindow(fileName); }

void BrowserFeature::describeTable(const QString& name, const QString& owner) { DescribeTable(name, owner); }
