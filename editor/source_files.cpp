// Writing a source window's text to its file.
#include "editor/source_header.h"
#include "foundation/encoding.h"
#include "foundation/messages.h"
#include "foundation/safe_save.h"

bool WriteSourceFile(const QString& target, const QString& text, bool procedureMode, bool sqlplusForm) {
    BusyOn();
    const QByteArray bytes = EncodeText(SourceFileText(text, procedureMode, sqlplusForm));
    QString error;
    const bool written = SaveFileSafely(target, bytes, &error);
    if (!written) {
        PromptSet(error + QStringLiteral(" (the file keeps its previous content)"));
        PromptAddLine(QStringLiteral("saving ") + target);
        PromptShow(QStringLiteral("Error saving"));
    }
    BusyOff();
    return written;
}
