/*
 * SqlWindowFeature is the SQL window's connection observer and the entry point other features use
 * to reach SQL windows. install registers the SQL, macros, history and object-list window kinds
 * and adds itself to the context's connection observers; uninstall takes it out again, so the two
 * calls pair. Most methods pass their arguments straight to free functions, and object searches go
 * to the object list windows. viewCode adds reuse: a window opened by a look-up carries the
 * looked-up key in a tag, and a later look-up of that key brings the window forward instead of
 * opening another.
 */
#include "sqlwindow/sql_window_feature_qt.h"
#include "foundation/app_context.h"
#include "tasks/mdi_windows.h"
#include "tasks/child_window.h"
#include "editor/identifier_lookup.h"
#include "sqlwindow/activity_mode_qt.h"
#include "sqlwindow/history_window.h"
#include "sqlwindow/macros_window.h"
#include "sqlwindow/object_list_window.h"
#include "sqlwindow/server_output.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_options_form.h"
#include "sqlwindow/sql_window.h"
#include <algorithm>

void SqlWindowFeature::install(AppContext& app) {
    RegisterSqlWindowKinds();
    RegisterMacrosWindowKind();
    RegisterHistoryWindowKind();
    RegisterObjectListWindowKind();
    // The find keeps install repeatable: a second install does not add the observer twice, so
    // connected is not called twice for one connection.
    if (std::find(app.connectionObservers.begin(), app.connectionObservers.end(), this) == app.connectionObservers.end())
        app.connectionObservers.push_back(this);
}

// std::erase removes every entry equal to this pointer, and does nothing when the feature was
// never added.
void SqlWindowFeature::uninstall(AppContext& app) { std::erase(app.connectionObservers, this); }

void SqlWindowFeature::connected() { ServerOutputConnected(); }

void SqlWindowFeature::openSqlWindow(const QString& fileName) { OpenSqlWindow(fileName, true); }

void SqlWindowFeature::showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) {
    ShowInSqlWindow(fileName, text, run, colour);
}

void SqlWindowFeature::appendToSqlWindow(const QString& fileName, const QString& text) {
    // The text goes through the DataForm behind the opened window; a window without one is
    // reported as unavailable.
    auto* sql = qobject_cast<DataForm*>(OpenSqlWindow(fileName, false).commandObject());
    if (!sql) RaiseWindowUnavailable(QStringLiteral("The SQL window"));
    sql->AddMsgText(text);
}

void SqlWindowFeature::viewTableData(const QString& name, const QString& owner) { ViewTableData(name, owner); }

void SqlWindowFeature::showActivity() { OpenActivityWindow(); }

void SqlWindowFeature::showSqlOptions() { ShowSqlOptionsWindow(); }

void SqlWindowFeature::listObjectsLike(const QString& pattern) { ObjectsLike(pattern, ObjectListWindows()); }

void SqlWindowFeature::referencedBy(const QString& name, const QString& type) {
    ReferencedBy(name, type, ObjectListWindows());
}

namespace {
const QString kFastBuscado = QStringLiteral("FastBuscado");
}  // namespace

bool SqlWindowFeature::viewCode(const QString& identifier, const QString& statement) {
    GotoCodeRequest request;
    request.identifier = identifier;
    request.sqlWindow = !statement.isEmpty();
    request.statement = statement;
    // The window of an earlier look-up of the same name comes back.
    const auto bringUp = [](const QString& key) {
        for (CommandWindow* window : LoadedCommandWindows()) {
            auto* child = qobject_cast<ChildWindow*>(window->commandObject());
            if (child && !child->IsUnloaded() && child->TagValue(kFastBuscado).compare(key, Qt::CaseInsensitive) == 0) {
                ShowChild(*window);
                return true;
            }
        }
        return false;
    };
    const GotoCodeResult result = GotoCode(request, ObjectListWindows(), bringUp);
    // Only a window GotoCode reports as newly opened, with a non-empty key, gets tagged. The tag
    // goes on the child of TargetWindow, so the next look-up of the same key finds this window
    // through bringUp.
    if (result.end == GotoCodeResult::Opened && !result.key.isEmpty())
        if (CommandWindow* target = TargetWindow())
            if (auto* child = qobject_cast<ChildWindow*>(target->commandObject())) child->SetTagValue(kFastBuscado, result.key);
    return result.fromStatement;
}

void SqlWindowFeature::columnOf(const QString& identifier) { ColumnOf(identifier, ObjectListWindows()); }
