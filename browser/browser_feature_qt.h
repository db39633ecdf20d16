#pragma once
// The object browser's side of the composition: the all-objects window kind, and what other
// features ask of it.
#include <QString>

struct AppContext;

class BrowserFeature {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);

    // For the navigator.
    void openAllObjects(const QString& fileName);
};
