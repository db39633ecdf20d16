#pragma once
// The SQL window's side of the composition: its window kind, the server-output table prepared
// on each new connection, and what other features ask of SQL windows.
#include "foundation/features.h"

struct AppContext;

class SqlWindowFeature : public ConnectionObserver {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);

    // Server output needs its table on the server as soon as a connection opens.
    void connected() override;

    void openSqlWindow(const QString& fileName);
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour);
    void appendToSqlWindow(const QString& fileName, const QString& text);
    void viewTableData(const QString& name, const QString& owner);
    void showActivity();
    void showSqlOptions();
    // Object searches, listed in object list windows.
    void listObjectsLike(const QString& pattern);
    void referencedBy(const QString& name, const QString& type = QString());
    // True when the statement's FROM table stood in for an empty identifier.
    bool viewCode(const QString& identifier, const QString& statement);
    void columnOf(const QString& identifier);
};
