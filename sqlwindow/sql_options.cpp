/*
 * Provides the shared SQL option state, the fetch-memory limit read from the options file, and the
 * abbreviation help text that the options window shows.
 */
#include "sqlwindow/sql_options.h"
#include "foundation/app_context.h"
#include "foundation/text_helpers.h"
#include "foundation/ini_store.h"
#include <QStringList>
#include <unistd.h>

SqlOptionsState& SqlOptions() {
    return ContextPart(App().sqlOptions);
}

// The megabytes are read after trimming. A negative value, a non-number or an empty string falls
// back to half the physical memory, or 0 when sysconf cannot tell. Example: "512" gives 536870912
// bytes; a machine with 2097152 pages of 4096 bytes falls back to 4294967296 bytes.
qint64 FetchMemoryLimitFrom(const QString& megabytes) {
    bool number = false;
    const qint64 mb = megabytes.trimmed().toLongLong(&number);
    if (number && mb >= 0) return mb * 1024 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // The cast to qint64 comes first, so the product is formed in 64 bits.
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize / 2 : 0;
}

qint64 FetchMemoryLimit() {
    return FetchMemoryLimitFrom(IniRead(QStringLiteral("SQL Options"), kFetchMemoryLimitKey, App().optionsFile));
}

QString AbbreviationHelpText() {
    const QString dashes = QStringLiteral("------------------------------------------");
    const QString example = QStringLiteral(" Ejemplo: ");
    const QString separator = kStatementSeparator;
    // The title line is 36 slashes, " Abreviaturas " and 35 slashes. The later use of example
    // drops its leading blank with mid(1).
    const QStringList lines = {
        QString(36, QLatin1Char('/')) + QStringLiteral(" Abreviaturas ") + QString(35, QLatin1Char('/')),
        QStringLiteral(" *  = select * from"),
        QStringLiteral(" sc = select count(*) from "),
        QStringLiteral(" s = Select"),
        QStringLiteral(" f = from"),
        QStringLiteral(" jn = A join B on ID_A = RELA_B"),
        QStringLiteral(" w = where"),
        QStringLiteral(" gby = Group by x,y,z"),
        dashes,
        example,
        QStringLiteral(" * EMP = select * from EMP"),
        dashes,
        QStringLiteral("Notas: "),
        QStringLiteral("- *,s,sc y gby deben estar en la columna 0 para funcionar ( al principio de la linea)."),
        QStringLiteral("- gby incluye automáticamente los campos no agrupados del select."),
        QString(),
        example.mid(1),
        QStringLiteral("s deptno, sum(sal) from SCOTT.EMP gby  = select  deptno, sum(sal)  from  SCOTT.EMP  Group by  deptno "),
        dashes,
        QStringLiteral("Otros "),
        QStringLiteral("Ejemplos:"),
        QStringLiteral(" * scott.EMP "),
        separator,
        QStringLiteral("* all_objects "),
        QStringLiteral("w rownum<10"),
        separator,
        QStringLiteral("sc all_objects "),
        QStringLiteral("w owner='SCOTT'"),
        separator,
        QStringLiteral("* all_objects "),
        QStringLiteral("w owner='SCOTT'"),
        separator,
        QStringLiteral("s owner, count(*) "),
        QStringLiteral("f all_objects"),
        QStringLiteral("gby"),
        separator,
        QStringLiteral("s deptno, sum(sal) from SCOTT.EMP "),
        QStringLiteral("gby"),
        separator,
        QStringLiteral("* VTA_FACT_01 "),
        QStringLiteral("jn VTA_CLIE_01"),
    };
    // The lines are joined, not terminated, by CR LF, so the text ends without a line break.
    return lines.join(kCrLf);
}
