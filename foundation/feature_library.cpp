#include "foundation/feature_library.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <dlfcn.h>

QStringList FeatureLibraryFolders(const QString& programFolder) {
    return {QFileInfo(programFolder + QStringLiteral("/../lib/kelvora")).absoluteFilePath()};
}

void* FeatureEntry(const QString& library, const char* entry, QString* error) {
    static QMutex mutex;
    static QHash<QString, void*> opened;  // never closed: their code may be running anywhere
    QMutexLocker lock(&mutex);
    void* handle = opened.value(library);
    QStringList tried;
    if (!handle) {
        const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        for (const QString& dir : FeatureLibraryFolders(folder)) {
            const QString path = dir + QStringLiteral("/lib") + library + QStringLiteral(".so");
            if (!QFileInfo::exists(path)) {
                tried << path;
                continue;
            }
            // RTLD_NOW: a symbol missing from the library is told now, not in the middle of a call.
            handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                if (error) *error = QString::fromLocal8Bit(dlerror());
                return nullptr;
            }
            opened.insert(library, handle);
            break;
        }
    }
    if (!handle) {
        if (error) *error = QStringLiteral("lib%1.so not found (looked for %2)").arg(library, tried.join(QStringLiteral(", ")));
        return nullptr;
    }
    void* symbol = dlsym(handle, entry);
    if (!symbol && error) *error = QStringLiteral("lib%1.so has no entry %2").arg(library, QString::fromLatin1(entry));
    return symbol;
}
