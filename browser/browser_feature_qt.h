#pragma once
// The object browser's side of the composition: the all-objects, table and sessions-and-locks
// window kinds, the Tools entries "Explain Constraint" and "Locks Tree", and what other
// features ask of them.
#include <QString>

struct AppContext;

class BrowserFeature {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);

    // For the navigator.
    void openAllObjects(const QString& fileName);
    void describeTable(const QString& name, const QString& owner);
};
