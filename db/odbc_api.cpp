#include "db/odbc_api.h"
#include <QStringList>
#include <dlfcn.h>

namespace db {

namespace {
// The driver manager's run-time name, as the linker would have recorded it.
constexpr const char* kLibrary = "libodbc.so.2";

struct Loaded {
    OdbcApi api;
    QString error;
    bool ok = false;
};

Loaded Load() {
    Loaded loaded;
    // Global, as a linked library is: drivers the manager loads later see its symbols.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        const char* why = dlerror();
        loaded.error = QStringLiteral("The ODBC driver manager (%1) could not be loaded: %2")
                           .arg(QLatin1String(kLibrary), why ? QString::fromLocal8Bit(why) : QStringLiteral("not found"));
        return loaded;
    }
    QStringList missing;
#define KELVORA_ODBC_LOOKUP(name)                                                         \
    loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(library, #name)); \
    if (!loaded.api.name) missing << QStringLiteral(#name);
    KELVORA_ODBC_ENTRY_POINTS(KELVORA_ODBC_LOOKUP)
#undef KELVORA_ODBC_LOOKUP
    if (!missing.isEmpty()) {
        loaded.error = QStringLiteral("The ODBC driver manager (%1) lacks %2").arg(QLatin1String(kLibrary), missing.join(QStringLiteral(", ")));
        return loaded;
    }
    // Kept loaded to the end: handles and drivers live in it.
    loaded.ok = true;
    return loaded;
}
}  // namespace

const OdbcApi* Odbc(QString* error) {
    static const Loaded loaded = Load();
    if (error) *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace db
