// Writing a source window's text to its file.
#include "editor/source_header.h"
#include "foundation/encoding.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/safe_save.h"
#include <QFileInfo>
#include <QTime>

bool WriteSourceFile(const QString& target, const QString& text, bool procedureMode, bool sqlplusForm) {
    BusyOn();
    const QByteArray bytes = EncodeText(SourceFileText(text, procedureMode, sqlplusForm));
    QString error;
    const bool written = SaveFileSafely(target, bytes, &error);
    if (!written) {
        // The target is untouched; the text is also left in a temporary file beside it, when
        // the folder takes one, so that it outlives the window.
        const int hundredths = QTime::currentTime().msecsSinceStartOfDay() / 10;
        SaveFileSafely(PathJoin(QFileInfo(target).absolutePath(), QStringLiteral("TMP") + QString::number(hundredths)),
                       bytes, nullptr);
        PromptSet(error + QStringLiteral(" (the file keeps its previous content)"));
        PromptAddLine(QStringLiteral("saving ") + target);
        PromptShow(QStringLiteral("Error saving"));
    }
    BusyOff();
    return written;
}
