#include "dictionary/spec_from_body.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <QStringList>

namespace {
bool HasSubprogramKeyword(const QString& line) {
    return line.contains(QLatin1String("PROCEDURE"), Qt::CaseInsensitive) ||
           line.contains(QLatin1String("FUNCTION"), Qt::CaseInsensitive);
}
}  // namespace

QString SpecFromBody(const QString& body) {
    QString spec;
    bool converted = false;      // the PACKAGE BODY header has become PACKAGE
    bool inHeader = true;        // inside a header that has not reached its " is" yet
    bool subprogramSeen = false;
    for (QString line : body.split(kCrLf)) {
        bool keep = !converted;  // everything up to and including the package header
        if (!converted) {
            const QString before = line;
            line.replace(QLatin1String("PACKAGE BODY"), QLatin1String("PACKAGE"), Qt::CaseInsensitive);
            converted = line != before;
        }
        const bool subprogram = HasSubprogramKeyword(line);
        const bool beforeSubprograms = !subprogram && !subprogramSeen;
        if (!keep)
            keep = subprogram || inHeader ||
                   (beforeSubprograms && line.trimmed().startsWith(QLatin1String("--")));
        if (keep) {
            // The "is" that starts a subprogram's body ends its header in the package spec.
            if (line.endsWith(QLatin1String(" is"), Qt::CaseInsensitive)) {
                if (!beforeSubprograms) line = line.left(line.size() - 3) + QLatin1Char(';');
                inHeader = false;
            } else if (subprogram) {
                inHeader = true;
            }
            const QString trimmed = line.trimmed();
            if (trimmed.compare(QLatin1String("is"), Qt::CaseInsensitive) == 0 ||
                trimmed.startsWith(QLatin1String("is "), Qt::CaseInsensitive)) {
                if (!beforeSubprograms) line = QStringLiteral(";");
                inHeader = false;
            }
            if (!line.isEmpty()) spec += line + kCrLf;
        }
        if (subprogram) subprogramSeen = true;
    }
    spec += kCrLf + kCrLf + QStringLiteral("END;");
    PromptSet(spec);
    return spec;
}
