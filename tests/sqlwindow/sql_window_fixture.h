#pragma once
// The fixture of the SQL window's window tests: an open task with the frame's and the SQL
// window's features installed, a navigator that records what other features are asked, and
// the small helpers those tests share.
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_windows.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QApplication>
#include <QStringList>

// A query's rows arrive in the background: the checks after a run need them all.
inline void WaitForFetches() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = qobject_cast<DataForm*>(widget)) window->WaitForFetch();
}

class SqlWindowFixture : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
        App().navigator = &navigator;
    }

    static DataForm& open(const QString& fileName) {
        return *qobject_cast<DataForm*>(OpenSqlWindow(fileName, true).commandObject());
    }
    // Runs the statement the caret is in, as F9 does, and waits for its rows.
    static void runAt(DataForm& window, int caret) {
        window.editor().setSelection(caret, 0);
        window.ExecuteActual();
        WaitForFetches();
    }
    // The texts of a grid column, top to bottom.
    static QStringList column(const ResultGrid& grid, const QString& name) {
        QStringList values;
        const int c = grid.columnIndex(name);
        for (int row = 0; row < grid.rowCount(); ++row) values << grid.cellText(row, c);
        return values;
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    FakeNavigator navigator;
};
