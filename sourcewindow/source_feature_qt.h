#pragma once
// The source window's side of the composition: its window kind, the stored-code commands of
// scripts (COMPILE, SAVE), and what other features ask of source windows.
#include "foundation/features.h"

struct AppContext;

class SourceWindowFeature : public StoredCode {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);

    // StoredCode
    bool compileFile(const QString& file) override;
    std::optional<QString> readObjectSource(const QString& type, const QString& owner, const QString& name) override;

    // For the navigator.
    bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line);
    void newStoredCode(const QString& kind);
    bool openFileWindow(const QString& path);
};
