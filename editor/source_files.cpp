// Writing a source window's text to its file.
#include "editor/source_header.h"
#include "foundation/encoding.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include <QFile>
#include <QFileInfo>
#include <QTime>

namespace {

// Writes bytes over path; the reason on failure.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool WriteSourceFile(const QString& target, const QString& text, bool procedureMode, bool sqlplusForm) {
    BusyOn();
    const QByteArray bytes = EncodeText(SourceFileText(text, procedureMode, sqlplusForm));
    // The text is safe in the temporary file before the target is touched; when writing the
    // target fails, the temporary file is what is left of it.
    const int hundredths = QTime::currentTime().msecsSinceStartOfDay() / 10;
    const QString temporary =
        PathJoin(QFileInfo(target).absolutePath(), QStringLiteral("TMP") + QString::number(hundredths));
    QString error;
    const bool written = WriteBytes(temporary, bytes, error) && WriteBytes(target, bytes, error);
    if (written) {
        QFile::remove(temporary);
    } else {
        PromptSet(error);
        PromptAddLine(QStringLiteral("saving ") + target);
        PromptShow(QStringLiteral("Error saving"));
    }
    BusyOff();
    return written;
}
